/*
 * Converts between GBK bytes and QString by way of UTF-8, handing over explicit lengths instead of
 * relying on a terminating zero.
 */
#include "ui/gbk_qstring.h"

#include "text/charset.h"

namespace quorvel {

QString from_gbk(const std::string& gbk) {
    const std::string utf8 = gbk_to_utf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string to_gbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return utf8_to_gbk_bytes(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace quorvel
