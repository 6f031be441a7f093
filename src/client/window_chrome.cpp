/*
 * Holds the rules the main window asks for: a check on typed counts, and a menu kept as data,
 * where each item carries an action that account_menu_page maps to a web page or to nothing.
 */
#include "client/window_chrome.h"

#include "http/endpoints.h"
#include "text/charset.h"
#include "text/shown_text.h"
#include "text/text.h"

namespace quorvel {

std::optional<std::string> count_box_replacement(std::string_view text) {
    if (text_to_int(text) <= 0) return std::string("1");
    return std::nullopt;
}

const std::vector<AccountMenuItem>& account_menu_items() {
    // Built once, at the first call, so the texts stay as ui_text gave them then and the returned
    // reference stays valid for later callers.
    static const std::vector<AccountMenuItem> items{
        {ui_text("core", "注册"), AccountMenuAction::open_registration_page},
        {ui_text("core", "登陆"), AccountMenuAction::open_login},
        {ui_text("core", "充值"), AccountMenuAction::open_top_up_page},
        {ui_text("core", "进入官网"), AccountMenuAction::open_site},
        {ui_text("core", "退出"), AccountMenuAction::quit},
    };
    return items;
}

std::string account_menu_page(AccountMenuAction action) {
    switch (action) {
    case AccountMenuAction::open_registration_page: return endpoints::registration_page_url();
    case AccountMenuAction::open_top_up_page:  // the site's root carries the top-up
    case AccountMenuAction::open_site: return endpoints::site_url();
    case AccountMenuAction::open_login:
    case AccountMenuAction::quit: return {};
    }
    // Reached just for a value outside the enum; the switch has no default.
    return {};
}

const std::string& quit_question() {
    static const std::string question = ui_text("core", "确定退出?");
    return question;
}

}  // namespace quorvel
