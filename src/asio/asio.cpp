// The compiled part of Asio: io_context, the reactor, sockets, timers.
#include <utility>

#include <boost/asio/impl/src.hpp>
