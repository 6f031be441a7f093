// The core's texts in the person's language: marked ones through the client's translation
// (context and Chinese source as lupdate collected them), verbatim parts as they are.
#pragma once

#include <QString>
#include <string>

#include "text/shown_text.h"

namespace quorvel {

QString shown(const ShownText& text);

// A fixed marked text of the core that reaches the window as plain GBK (a state word, a menu
// item): translated when the core marked it, else as it is.
QString shown_core(const std::string& gbk);

}  // namespace quorvel
