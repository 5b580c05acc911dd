// Asio and Beast built once for the module (BOOST_*_SEPARATE_COMPILATION), so the
// other files compile their headers without the implementation.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
