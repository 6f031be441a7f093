/*
 * Fills "%1" to "%9" in GBK texts. arg() collects parts on a copy, and gbk() renders each part,
 * nested ones included, before fill_parts inserts them into the source.
 */
#include "text/shown_text.h"

#include "text/charset.h"

namespace quorvel {

ShownText ShownText::arg(ShownText part) const {
    ShownText out = *this;
    out.parts_.push_back(std::move(part));
    return out;
}

std::string ShownText::gbk() const {
    if (parts_.empty()) return source_;
    std::vector<std::string> parts;
    parts.reserve(parts_.size());
    for (const ShownText& p : parts_) parts.push_back(p.gbk());
    return fill_parts(source_, parts);
}

ShownText ui_text(const char* context, const char* utf8) {
    ShownText text(utf8_to_gbk_bytes(utf8));
    text.context_ = context;
    return text;
}

std::string fill_parts(const std::string& text, const std::vector<std::string>& parts) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '%' && next >= '1' && next <= '9') {
            const auto n = static_cast<std::size_t>(next - '1');
            // A "%n" without a matching part is copied literally: with one part, "%1-%2" and "x"
            // give "x-%2". Inserted text goes straight to the output and is not scanned again.
            if (n < parts.size()) {
                out += parts[n];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace quorvel
