// The update check behind the "检测更新" label: the published update file "version|address"
// compared with the client's own version, and what the window does about it.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "text/shown_text.h"

namespace quorvel {

struct UpdateDecision {
    bool upgrade = false;      // a version other than the client's is published
    ShownText message;         // shown first, in a box with an OK button
    std::string link;          // the download address as published (after the last "|"), trimmed
    bool open_link = false;    // open `link` in the default browser once the box is closed
    ShownText notice;          // shown next instead when the address is not a web address
    bool end_program = false;  // end the program once the page was opened
};

// Shown when the download page could not be opened: the address to copy (`link`, GBK); the
// client keeps running.
ShownText page_not_opened_notice(const std::string& link);

// The decision for the update file's text `answer`. Version and address are taken without
// the blanks and line ends around them (a text file ends with a line end). Any published
// version other than `client_version` (byte for byte, lower ones too) is an upgrade; an answer
// without "|" or with an empty version is "已经是最新版!". An upgrade whose address is not a
// web address opens nothing and keeps the client running: the user is told to fetch the new
// version from the site, rather than the client quitting with nothing opened.
UpdateDecision decide_update(std::string_view answer, std::string_view client_version);

// Fetches the update file (blocking; off the window thread) and decides; a file that could
// not be fetched says that the check failed.
UpdateDecision check_update(std::string_view client_version, const std::atomic<bool>* stop = nullptr);

}  // namespace quorvel
