#include "client/update_check.h"

#include "http/endpoints.h"
#include "text/charset.h"
#include "text/text.h"
#include "text/web_address.h"

namespace quorvel {

UpdateDecision decide_update(std::string_view answer, std::string_view client_version) {
    UpdateDecision decision;
    const std::string version = trim_space(text_before(answer, "|"));
    if (version.empty() || version == client_version) {
        decision.message = ui_text("core", "已经是最新版!");
        return decision;
    }
    decision.upgrade = true;
    decision.message = ui_text("core", "客户端已升级,点击下载!");
    decision.link = trim_space(text_after_last(answer, "|"));
    if (is_page_address(decision.link)) {
        decision.open_link = true;
        decision.end_program = true;
    } else {
        decision.notice = ui_text("core", "下载地址无效,请进入官网下载新版!");
    }
    return decision;
}

ShownText page_not_opened_notice(const std::string& link) {
    return ui_text("core", "无法打开下载页面,请复制下面的地址到浏览器中下载新版:\n%1").arg(link);
}

UpdateDecision check_update(std::string_view client_version, const std::atomic<bool>* stop) {
    const ServiceAnswer answer = endpoints::fetch_update_file(stop);
    // Without this test a failed fetch would be judged by its text and could pass for "no new
    // version".
    if (answer.reached()) return decide_update(answer.text, client_version);
    UpdateDecision failed;
    failed.message = ui_text("core", "检测更新失败: %1").arg(endpoints::failure_text(answer));
    return failed;
}

}  // namespace quorvel
