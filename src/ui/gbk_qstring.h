// The window edge of the text conventions: the core keeps GBK bytes, Qt keeps QString.
#pragma once

#include <QString>
#include <string>

namespace quorvel {

QString from_gbk(const std::string& gbk);
std::string to_gbk(const QString& text);

}  // namespace quorvel
