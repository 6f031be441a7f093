// The small rules around the main window's number work: the guard of the count box and the
// menu "账号" (GBK texts). The window renders them and performs the actions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The count box after its text changed: "1" when the text's whole number is 0 or less (empty
// and non-numeric texts included), otherwise nothing (the text stays as typed, unbounded).
std::optional<std::string> count_box_replacement(std::string_view text);

enum class AccountMenuAction { open_registration_page, open_login, open_top_up_page, open_site, quit };

struct AccountMenuItem {
    std::string text;
    AccountMenuAction action;
};

// The items of the menu "账号", in order.
const std::vector<AccountMenuItem>& account_menu_items();
// The page an item opens in the default browser (on the service base address as it stands
// now); empty for the items that open no page.
std::string account_menu_page(AccountMenuAction action);
// Asked with Yes and No before "退出" ends the program.
const std::string& quit_question();

}  // namespace quorvel
