// Region and operator filters, the price text and the two layouts of the number list.
// The window forwards its events here and renders what comes back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/session_state.h"
#include "text/shown_text.h"

namespace quorvel::filters {

// Selector items in display order (GBK); item 0 is the neutral choice.
const std::vector<std::string>& regions();    // 34 items, "全国" first
const std::vector<std::string>& operators();  // "全部号", "移动号", "联通号", "电信号"

// The price shown for a stored unit price and the chosen region and operator (GBK texts).
// With both neutral choices the stored text is shown as it is; otherwise its leading number
// plus the surcharge, written like printf "%.13g".
std::string shown_price(const std::string& stored_price, const std::string& region, const std::string& operator_name);
// "单价:" + price + "码币"; the price as it is in every language.
ShownText price_text(const std::string& price);

// Number list place for each layout.
struct ListPlace {
    int top;
    int height;
};
ListPlace list_place(bool lowered);

// What the window shows after an event. Unset optionals leave the control as it is.
struct View {
    bool lowered = false;  // list place and the tick of the filter box
    std::optional<bool> send_sms_row_visible;
    std::optional<ShownText> price_text;  // for the price box
};

// The row (0-based) of the table selected by a selector index, if it names one.
std::optional<std::size_t> selected_row(const SessionState& session, int selector_index);

// The filter kept across a change of project (a choice of the person's): the selectors' texts.
struct KeptFilter {
    std::string region;
    std::string operator_name;
};
// A person picked project `selector_index` (an existing row). With `kept` and the filter on,
// the filter stays on and the price is the one of the region and operator chosen.
View select_project(SessionState& session, int selector_index, const std::optional<KeptFilter>& kept = std::nullopt);
// A click on the filter box: flips the layout; turning it off shows the stored price.
View toggle_filter(SessionState& session, int selector_index);

// Region or operator chosen: the new price text, or a refusal when no project is selected.
struct PriceAnswer {
    ShownText refusal;  // empty when the price text applies
    ShownText price_text;
};
PriceAnswer show_price(const SessionState& session, int selector_index, const std::string& region,
                       const std::string& operator_name);

}  // namespace quorvel::filters
