#include "ui/core_text.h"

#include <QCoreApplication>
#include <vector>

#include "text/charset.h"
#include "ui/gbk_qstring.h"

namespace quorvel {

namespace {

// The context the core marks its texts with (ui_text("core", ...)).
constexpr const char* kCoreContext = "core";

QString translated(const char* context, const std::string& gbk) {
    const std::string utf8 = gbk_to_utf8(gbk);
    return QCoreApplication::translate(context, utf8.c_str());
}

}  // namespace

QString shown(const ShownText& text) {
    const QString source = text.context() ? translated(text.context(), text.source()) : from_gbk(text.source());
    if (text.parts().empty()) return source;
    std::vector<std::string> parts;
    parts.reserve(text.parts().size());
    for (const ShownText& part : text.parts()) parts.push_back(shown(part).toStdString());
    // One pass over the translation: a part that holds "%2" stays as it is.
    return QString::fromStdString(fill_parts(source.toStdString(), parts));
}

QString shown_core(const std::string& gbk) { return translated(kCoreContext, gbk); }

}  // namespace quorvel
