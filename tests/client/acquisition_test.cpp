#include "client/acquisition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "http/endpoints.h"
#include "support/sim_process.h"
#include "text/charset.h"

namespace quorvel {
namespace {

// Plays the window: carries out the steps in order, answers requests from `serve`, fires
// each timer at once, and keeps what a person would see.
class Driver {
public:
    explicit Driver(std::function<std::string(const std::string& body)> serve,
                    Credentials credentials = {"demo", "tok"})
        : serve_(std::move(serve)), machine([this] { return view; }, [credentials] { return credentials; }) {}

    void click(const std::string& count_text) { run(machine.start(count_text)); }

    void run(std::vector<AcquisitionStep> first) {
        std::deque<AcquisitionStep> queue(first.begin(), first.end());
        while (!queue.empty()) {
            AcquisitionStep step = std::move(queue.front());
            queue.pop_front();
            std::vector<AcquisitionStep> next;
            switch (step.kind) {
            case AcquisitionStep::Kind::remove_finished:
                list.clear();
                trace.push_back("clear");
                break;
            case AcquisitionStep::Kind::request: {
                bodies.push_back(step.body);
                trace.push_back("request");
                const std::string answer = serve_(step.body);
                if (before_answer) before_answer(*this);
                next = machine.on_answer(step.request_id, answer);
                break;
            }
            case AcquisitionStep::Kind::append_row:
                list.append(step.row);
                trace.push_back("row");
                break;
            case AcquisitionStep::Kind::message:
                messages.push_back(step.text);
                trace.push_back("message");
                break;
            case AcquisitionStep::Kind::wait:
                trace.push_back("wait " + std::to_string(step.wait_ms));
                if (during_wait) during_wait(*this);
                next = machine.on_timer();  // a timer the window forgot to cancel is harmless
                break;
            case AcquisitionStep::Kind::finished:
                ++finished;
                trace.push_back("finished");
                break;
            }
            queue.insert(queue.end(), next.begin(), next.end());
        }
    }

    std::string cell(std::size_t row, NumberColumn column) const { return list.rows().at(row).cells[column]; }

    std::function<std::string(const std::string&)> serve_;
    AcquisitionView view{true, "1001", false, false, "上海"_gbk, "移动号"_gbk};
    NumberList list;
    Acquisition machine;
    std::vector<std::string> bodies, messages, trace;
    int finished = 0;
    std::function<void(Driver&)> during_wait;
    std::function<void(Driver&)> before_answer;
};

// Answers in order, then "请重试".
std::function<std::string(const std::string&)> answers(std::vector<std::string> list) {
    auto next = std::make_shared<std::size_t>(0);
    return [list = std::move(list), next](const std::string&) {
        return *next < list.size() ? list[(*next)++] : "请重试"_gbk;
    };
}

const std::string kOffRegions = "&diqu=%E5%85%A8%E5%9B%BD&fuwushan=%E5%85%A8%E9%83%A8%E5%8F%B7";

TEST(Acquisition, NumberAnswersAreToldApart) {
    const std::pair<std::string, NumberAnswer> cases[] = {
        {"13800000000", NumberAnswer::number},
        {"23800000000", NumberAnswer::message},  // 11 bytes, not beginning with "1"
        {"1380000000", NumberAnswer::message},
        {"138000000001", NumberAnswer::message},
        {"请重试"_gbk, NumberAnswer::retry},
        {"", NumberAnswer::retry},
        {"请重试!"_gbk, NumberAnswer::message},
        {"余额不足,请充值"_gbk, NumberAnswer::message},
    };
    for (const auto& [answer, kind] : cases) EXPECT_EQ(classify_number_answer(answer), kind) << gbk_to_utf8(answer);
}

TEST(Acquisition, ThreeNumbersWithRetriesInBetween) {
    Driver d(answers({"13800000001", "请重试"_gbk, "", "13800000002", "13800000003"}));
    d.list.append({"13900000000", "9", "", ""});  // the previous run's rows that are over go first
    d.click("3个");
    EXPECT_EQ(d.trace, (std::vector<std::string>{"request", "clear", "row", "wait 1000", "request", "wait 1000",
                                                 "request", "wait 1000", "request", "row", "wait 1000", "request",
                                                 "row", "wait 1000", "finished"}));
    ASSERT_EQ(d.list.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(d.cell(r, kSerialColumn), std::to_string(r + 1));
        EXPECT_EQ(d.cell(r, kNumberColumn), "1380000000" + std::to_string(r + 1));
        EXPECT_EQ(d.cell(r, kCodeColumn), "");
        EXPECT_EQ(d.cell(r, kStateColumn), "");
        EXPECT_EQ(d.cell(r, kRegionColumn), "上海"_gbk);  // the selectors, though the filter is off
        EXPECT_EQ(d.cell(r, kOperatorColumn), "移动号"_gbk);
        EXPECT_EQ(d.cell(r, kProjectColumn), "1001");
    }
    EXPECT_TRUE(d.messages.empty());
    EXPECT_FALSE(d.machine.running());
}

// Rows kept from an earlier run keep their 序号; a new row never repeats one shown above it.
TEST(NumberList, ANewRowsSerialFollowsTheLastRows) {
    NumberList list;
    auto serials = [&] {
        std::vector<std::string> shown;
        for (const NumberRow& row : list.rows()) shown.push_back(row.cells[kSerialColumn]);
        return shown;
    };
    list.append({"13800000001", "1001", "", ""});
    const RowId done = list.append({"13800000002", "1001", "", ""});
    list.append({"13800000003", "1001", "", ""});
    ASSERT_TRUE(list.remove(done));
    list.append({"13800000004", "1001", "", ""});
    EXPECT_EQ(serials(), (std::vector<std::string>{"1", "3", "4"}));
    list.remove_if([](const NumberRow&) { return true; });
    list.append({"13800000005", "1001", "", ""});
    EXPECT_EQ(serials(), std::vector<std::string>{"1"}) << "an empty list starts again at 1";
}

TEST(Acquisition, MessageEndsTheRunAndKeepsEarlierRows) {
    Driver d(answers({"13800000001", "余额不足,请充值"_gbk}));
    d.click("5");
    EXPECT_EQ(d.trace,
              (std::vector<std::string>{"request", "clear", "row", "wait 1000", "request", "message", "finished"}));
    EXPECT_EQ(d.list.size(), 1u);
    EXPECT_EQ(d.messages, std::vector<std::string>{"余额不足,请充值"_gbk});
}

TEST(Acquisition, BodyIsBuiltFromTheControlsOfTheMoment) {
    const Credentials creds{"demo", "tok"};
    Driver d(answers({"13800000001", "13800000002", "13800000003"}), creds);
    int request = 0;
    d.during_wait = [&](Driver& dr) {
        // Between numbers the person picks a send-SMS project, then ticks the filter.
        if (++request == 1) {
            dr.view.project_id = "7";
            dr.view.send_sms_project = true;
        } else {
            dr.view.filter_on = true;
        }
    };
    d.click("3");
    ASSERT_EQ(d.bodies.size(), 3u);
    EXPECT_EQ(d.bodies[0], endpoints::number_body(creds, "全国"_gbk, "全部号"_gbk, "1001", false));
    EXPECT_NE(d.bodies[0].find(kOffRegions + "&quhaoxm=1001&MD5="), std::string::npos) << d.bodies[0];
    EXPECT_NE(d.bodies[1].find(kOffRegions + "&quhaoxm=7&fy=1&MD5="), std::string::npos) << d.bodies[1];
    EXPECT_NE(d.bodies[2].find("&diqu=%E4%B8%8A%E6%B5%B7&fuwushan=%E7%A7%BB%E5%8A%A8%E5%8F%B7&quhaoxm=7&fy=1&MD5="),
              std::string::npos)
        << d.bodies[2];
    EXPECT_EQ(d.cell(0, kProjectColumn), "1001");
    EXPECT_EQ(d.cell(1, kProjectColumn), "7");
}

// A run that gets no number takes nothing away: the earlier rows stay as they were.
TEST(Acquisition, ARunWithoutANumberRemovesNothing) {
    for (const std::string count : {"0", "", "abc", "-2"}) {
        Driver d(answers({"13800000001"}));
        d.list.append({"13900000000", "9", "", ""});
        d.click(count);
        EXPECT_EQ(d.trace, (std::vector<std::string>{"finished"})) << count;
        EXPECT_EQ(d.list.size(), 1u);
    }
    Driver none(answers({"13800000001"}));
    none.view.project_selected = false;
    none.click("3");
    EXPECT_EQ(none.trace, (std::vector<std::string>{"finished"}));

    for (const auto& script : {std::vector<std::string>{"余额不足,请充值"_gbk}, std::vector<std::string>{}}) {
        Driver d(answers(script));  // a refusal, or "请重试" until the run gives up
        d.list.append({"13900000000", "9", "", ""});
        d.click("2");
        EXPECT_EQ(std::count(d.trace.begin(), d.trace.end(), "clear"), 0);
        EXPECT_EQ(d.list.size(), 1u);
        EXPECT_EQ(d.messages.size(), 1u);
    }
}

// A project unselected after a number: that request counts as done and the run paces on to
// its count, asking nothing; before any number it ends at once (above).
TEST(Acquisition, AProjectUnselectedAfterANumberEndsTheRunAtItsPace) {
    Driver d(answers({"13800000001", "13800000002"}));
    d.during_wait = [](Driver& dr) { dr.view.project_selected = false; };
    d.click("3");
    EXPECT_EQ(d.trace,
              (std::vector<std::string>{"request", "clear", "row", "wait 1000", "wait 1000", "wait 1000", "finished"}));
    EXPECT_EQ(d.list.size(), 1u);
    EXPECT_TRUE(d.messages.empty());
}

TEST(Acquisition, RetriesAreBoundedAndTheGivingUpIsShown) {
    // The user is told of 30 requests: that many are made, with a pause between each two.
    Driver d(answers({}));              // "请重试" for ever
    std::vector<std::string> progress;  // the status bar's text while each request is out
    d.before_answer = [&progress](Driver& dr) { progress.push_back(dr.machine.progress_text().gbk()); };
    d.click("2");
    EXPECT_EQ(d.bodies.size(), 30u);
    ASSERT_EQ(progress.size(), 30u);
    EXPECT_EQ(progress[0], "") << "a first request is no retry";
    EXPECT_EQ(progress[1], "服务繁忙,正在第2次请求号码(最多30次)"_gbk);
    EXPECT_EQ(progress[29], "服务繁忙,正在第30次请求号码(最多30次)"_gbk);
    EXPECT_EQ(std::count(d.trace.begin(), d.trace.end(), "wait 1000"), 29);
    EXPECT_EQ(d.messages, std::vector<std::string>{"服务繁忙，已连续请求30次仍未取到号码，请稍后再试"_gbk});
    EXPECT_EQ(Acquisition::gave_up_message(), d.messages.front());
    EXPECT_EQ(d.trace.back(), "finished");
    EXPECT_EQ(d.list.size(), 0u);

    // The count starts afresh for every number: 29 failures before each is not yet too many.
    std::vector<std::string> script;
    for (int i = 0; i < 29; ++i) script.push_back("请重试"_gbk);
    script.push_back("13800000001");
    for (int i = 0; i < 29; ++i) script.push_back("");
    script.push_back("13800000002");
    Driver patient(answers(script));
    patient.click("2");
    EXPECT_TRUE(patient.messages.empty());
    EXPECT_EQ(patient.list.size(), 2u);
}

TEST(Acquisition, StopEndsTheRun) {
    // While waiting (after a number, or before a retry): the run ends at once.
    for (const auto& script : {std::vector<std::string>{"13800000001", "13800000002"},
                               std::vector<std::string>{"请重试"_gbk, "13800000002"}}) {
        Driver d(answers(script));
        d.during_wait = [](Driver& dr) { dr.run(dr.machine.stop()); };
        d.click("2");
        EXPECT_EQ(d.bodies.size(), 1u);
        EXPECT_EQ(d.finished, 1);
        EXPECT_FALSE(d.machine.running());
    }
    // With a request in flight: a number the service handed out still gets its row.
    Driver d(answers({"13800000001", "13800000002"}));
    d.before_answer = [](Driver& dr) { EXPECT_TRUE(dr.machine.stop().empty()); };
    d.click("2");
    EXPECT_EQ(d.trace, (std::vector<std::string>{"request", "clear", "row", "finished"}));
    // A late answer or timer of the ended run changes nothing; a new click starts afresh.
    EXPECT_TRUE(d.machine.on_answer(1, "13800000009").empty());
    EXPECT_TRUE(d.machine.on_timer().empty());
    d.before_answer = nullptr;
    d.click("1");
    EXPECT_EQ(d.list.size(), 1u);
    EXPECT_EQ(d.cell(0, kNumberColumn), "13800000002");
}

TEST(Acquisition, OnlyACodePollBegunDuringTheRunEndsIt) {
    // The poll that the click itself stopped ends right after the start: the run goes on.
    Driver d(answers({"13800000001", "13800000002"}));
    int waits = 0;
    d.during_wait = [&](Driver& dr) {
        if (++waits == 1) {
            EXPECT_TRUE(dr.machine.code_poll_ended().empty());
        }
    };
    d.click("2");
    EXPECT_EQ(d.list.size(), 2u);

    // A poll started with 按钮3 during the run, then ended: no further request.
    Driver e(answers({"13800000001", "13800000002"}));
    e.during_wait = [](Driver& dr) {
        dr.machine.code_poll_started();
        dr.run(dr.machine.code_poll_ended());
    };
    e.click("2");
    EXPECT_EQ(e.bodies.size(), 1u);
    EXPECT_EQ(e.finished, 1);
}

TEST(Acquisition, ClickDuringARunIsIgnored) {
    Acquisition machine([] { return AcquisitionView{true, "1", false, false, "", ""}; },
                        [] {
                            return Credentials{"demo", "tok"};
                        });
    auto steps = machine.start("2");
    ASSERT_EQ(steps.back().kind, AcquisitionStep::Kind::request);
    EXPECT_TRUE(machine.start("2").empty());
    // Only the outstanding request's answer counts.
    EXPECT_TRUE(machine.on_answer(steps.back().request_id + 1, "13800000001").empty());
    EXPECT_FALSE(machine.on_answer(steps.back().request_id, "13800000001").empty());
}

// ---- against the stand-in service -------------------------------------------------------------

Credentials sim_login(const test::SimProcess& sim) {
    set_base_addresses(sim.base_url(), sim.base_url());
    return {"demo", endpoints::login("demo", "demo123").text};
}

std::string serve_from_service(const std::string& body) { return endpoints::request_number(body).text; }

TEST(AcquisitionSim, ThreeNumbersWithTwoRetriesBeforeEach) {
    test::SimProcess sim({"--retries", "2"});
    ASSERT_TRUE(sim.running());
    Driver d(serve_from_service, sim_login(sim));
    d.click("3");
    EXPECT_EQ(d.bodies.size(), 9u);  // each number after two retries
    ASSERT_EQ(d.list.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(d.cell(r, kSerialColumn), std::to_string(r + 1));
        EXPECT_EQ(classify_number_answer(d.cell(r, kNumberColumn)), NumberAnswer::number);
        EXPECT_EQ(d.cell(r, kRegionColumn), "上海"_gbk);
    }
    EXPECT_TRUE(d.messages.empty());
    EXPECT_TRUE(sim.wait_for_log("请重试", std::chrono::seconds(5), 6));
}

TEST(AcquisitionSim, ServiceMessageOnTheSecondNumber) {
    test::SimProcess sim({"--numbers-limit", "1"});
    ASSERT_TRUE(sim.running());
    Driver d(serve_from_service, sim_login(sim));
    d.click("3");
    EXPECT_EQ(d.list.size(), 1u);
    EXPECT_EQ(d.messages, std::vector<std::string>{"余额不足,请充值"_gbk});
    EXPECT_EQ(d.trace.back(), "finished");
}

TEST(AcquisitionSim, SendSmsProjectAndFilterReachTheService) {
    test::SimProcess sim;
    ASSERT_TRUE(sim.running());
    Driver d(serve_from_service, sim_login(sim));
    d.view.project_id = "2001";  // a send-SMS project: refused without the "fy=1" form
    d.view.send_sms_project = true;
    d.view.filter_on = true;
    d.view.region = "广东"_gbk;
    d.view.operator_name = "联通号"_gbk;
    d.click("1");
    ASSERT_EQ(d.list.size(), 1u) << (d.messages.empty() ? "" : gbk_to_utf8(d.messages[0]));
    EXPECT_EQ(d.cell(0, kProjectColumn), "2001");
    EXPECT_TRUE(sim.wait_for_log("diqu=广东 fuwushan=联通号 quhaoxm=2001 fy=1"));
}

}  // namespace
}  // namespace quorvel
