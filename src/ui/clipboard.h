// The clipboard, plain text.
#pragma once

#include <string>

namespace quorvel {

// Replaces the clipboard's content with the GBK text; false when it did not take it.
bool put_on_clipboard(const std::string& gbk);

}  // namespace quorvel
