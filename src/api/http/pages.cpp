/*
 * Both replies are built from fixed text: errorPage fills an HTML frame with the status and an
 * escaped detail, busyReply returns constant JSON. Neither sets an outcome, so both keep the
 * default, Error.
 */
#include "api/http/pages.hpp"

#include <ostream>  // Boost 1.74's Beast headers need it first
#include <string>

#include <boost/beast/http/status.hpp>

namespace qel::api {
namespace {

// One pass over the input, so the ampersand that a replacement itself brings in is not escaped
// again.
void appendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      case '&':
        out.append("&amp;");
        break;
      case '"':
        out.append("&#34;");
        break;
      case '\'':
        out.append("&#39;");
        break;
      default:
        out.push_back(c);
    }
  }
}

}  // namespace

HttpReply errorPage(unsigned status, std::string_view detail) {
  const auto reason =
      boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
  // Status 404 gives "404 Not Found", used as both title and heading.
  std::string title = std::to_string(status);
  title.push_back(' ');
  title.append(reason.data(), reason.size());

  HttpReply reply{status, kHtmlContentType, {}};
  std::string& body = reply.body;
  // 160 covers the fixed markup, and the title is written twice. Escaping may need more; the
  // string then simply grows.
  body.reserve(160 + title.size() * 2 + detail.size());
  body.append("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>");
  body.append(title);
  body.append("</title></head>\n<body><h1>");
  body.append(title);
  body.append("</h1>");
  if (!detail.empty()) {
    body.append("<p>");
    appendEscaped(body, detail);
    body.append("</p>");
  }
  body.append("</body></html>\n");
  return reply;
}

HttpReply busyReply() {
  HttpReply reply{503, kJsonContentType,
                  R"({"errCode":1001,"msg":"操作失败","data":"server busy: the request was not )"
                  R"(run; retry after 1 s"})"};
  reply.headers.push_back({"Retry-After", "1"});
  return reply;
}

}  // namespace qel::api
