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
        decision.message = "已经是最新版!"_gbk;
        return decision;
    }
    decision.upgrade = true;
    decision.message = "客户端已升级,点击下载!"_gbk;
    decision.link = trim_space(text_after_last(answer, "|"));
    if (is_web_address(decision.link)) {
        decision.open_link = true;
        decision.end_program = true;
    } else {
        decision.notice = "下载地址无效,请进入官网下载新版!"_gbk;
    }
    return decision;
}

std::string page_not_opened_notice(const std::string& link) {
    return "无法打开下载页面,请复制下面的地址到浏览器中下载新版:\n"_gbk + link;
}

UpdateDecision check_update(std::string_view client_version, const std::atomic<bool>* stop) {
    const ServiceAnswer answer = endpoints::fetch_update_file(stop);
    if (answer.reached()) return decide_update(answer.text, client_version);
    UpdateDecision failed;
    failed.message = "检测更新失败: "_gbk + endpoints::failure_text(answer);
    return failed;
}

}  // namespace quorvel
