// The compiled part of Asio's TLS streams (OpenSSL), in a file of its own so
// that programs without TLS do not pull OpenSSL in through it.
#include <utility>

#include <boost/asio/ssl/impl/src.hpp>
