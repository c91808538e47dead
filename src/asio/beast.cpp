// The compiled part of Beast: the HTTP parser for requests and responses,
// field names, status texts and the error categories.
#include <utility>

#include <boost/beast/src.hpp>
