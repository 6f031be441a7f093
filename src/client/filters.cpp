#include "client/filters.h"

#include "client/catalogue.h"
#include "text/charset.h"
#include "text/shown_text.h"
#include "text/text.h"

namespace quorvel::filters {

namespace {

// Stores the layout and returns a View that agrees with it; callers then fill in the optionals
// they want the window to change.
View layout(SessionState& session, bool lowered) {
    session.list_lowered = lowered ? 1 : 0;
    View view;
    view.lowered = lowered;
    return view;
}

}  // namespace

const std::vector<std::string>& regions() {
    static const std::vector<std::string> items{
        "全国"_gbk, "上海"_gbk, "云南"_gbk, "内蒙古"_gbk, "北京"_gbk,   "吉林"_gbk, "四川"_gbk, "天津"_gbk, "宁夏"_gbk,
        "安徽"_gbk, "山东"_gbk, "山西"_gbk, "广东"_gbk,   "广西"_gbk,   "新疆"_gbk, "江苏"_gbk, "江西"_gbk, "河北"_gbk,
        "河南"_gbk, "浙江"_gbk, "海南"_gbk, "湖北"_gbk,   "湖南"_gbk,   "甘肃"_gbk, "福建"_gbk, "西藏"_gbk, "贵州"_gbk,
        "辽宁"_gbk, "重庆"_gbk, "陕西"_gbk, "青海"_gbk,   "黑龙江"_gbk, "澳门"_gbk, "台湾"_gbk};
    return items;
}

const std::vector<std::string>& operators() {
    static const std::vector<std::string> items{"全部号"_gbk, "移动号"_gbk, "联通号"_gbk, "电信号"_gbk};
    return items;
}

std::string shown_price(const std::string& stored_price, const std::string& region, const std::string& operator_name) {
    const bool any_region = region == regions().front();
    const bool any_operator = operator_name == operators().front();
    double surcharge = 0;
    // For a stored price of 2, both chosen gives 3, region alone 2.5 and operator alone 2.2. Text
    // that differs from the neutral item in a single byte counts as a choice.
    if (!any_region && !any_operator)
        surcharge = 1;
    else if (!any_region)
        surcharge = 0.5;
    else if (!any_operator)
        surcharge = 0.2;
    else
        return stored_price;
    return format_g13(text_to_double(stored_price) + surcharge);
}

ShownText price_text(const std::string& price) { return ui_text("core", "单价:%1码币").arg(price); }

// Both places end at 279 (93 + 186 and 63 + 216), so the list's bottom edge stays put.
ListPlace list_place(bool lowered) { return lowered ? ListPlace{93, 186} : ListPlace{63, 216}; }

std::optional<std::size_t> selected_row(const SessionState& session, int selector_index) {
    // The sign is tested before the cast, which would turn -1 into a huge value.
    if (selector_index < 0 || static_cast<std::size_t>(selector_index) >= session.projects.size()) return std::nullopt;
    return static_cast<std::size_t>(selector_index);
}

View select_project(SessionState& session, int selector_index, const std::optional<KeptFilter>& kept) {
    const auto row = selected_row(session, selector_index);
    if (!row) return layout(session, session.list_lowered == 1);  // nothing to pick: unchanged
    const bool send_sms = catalogue::is_send_sms_project(session.projects.name(*row));
    const bool keep_filter = kept && session.list_lowered == 1;
    View view = layout(session, send_sms || keep_filter);
    view.send_sms_row_visible = send_sms;
    const std::string stored(session.projects.price(*row));
    view.price_text = price_text(keep_filter ? shown_price(stored, kept->region, kept->operator_name) : stored);
    return view;
}

View toggle_filter(SessionState& session, int selector_index) {
    if (session.list_lowered != 1) return layout(session, true);
    View view = layout(session, false);
    if (const auto row = selected_row(session, selector_index))
        view.price_text = price_text(std::string(session.projects.price(*row)));
    return view;
}

PriceAnswer show_price(const SessionState& session, int selector_index, const std::string& region,
                       const std::string& operator_name) {
    const auto row = selected_row(session, selector_index);
    if (!row) return {ui_text("core", "请先选择项目!"), {}};
    return {{}, price_text(shown_price(std::string(session.projects.price(*row)), region, operator_name))};
}

}  // namespace quorvel::filters
