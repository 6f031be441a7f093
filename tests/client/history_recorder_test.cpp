#include "client/history_recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "client/history_spool.h"
#include "support/database_hold.h"
#include "support/temp_folder.h"
#include "text/charset.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kMinute = 60000;
// A fixed start makes every age and time-to-code below an exact sum of the steps added to now_.
constexpr std::int64_t kT0 = 1700000000000;

// The values are positional: account, project id, project name, region, operator, number. Only the
// number and the account vary, as those are what the cases tell records apart by.
RentalFacts facts(std::string number, std::string account = "demo") {
    return {std::move(account), "1024", "快手"_gbk, "上海"_gbk, "移动"_gbk, std::move(number)};
}

class HistoryRecorderTest : public test::TempFolderTest {
protected:
    std::string path() const { return (dir_ / "history.db").string(); }

    // `ready`: opened before it returns (no other program holds the database).
    std::unique_ptr<HistoryRecorder> recorder(std::int32_t keep_days = 90, bool ready = true) {
        HistoryRecorder::Options o;
        o.path = path();
        o.keep_days = keep_days;
        o.now_ms = [this] { return now_.load(); };
        o.stamp = [] { return std::string("stamp"); };
        o.on_notice = [this](HistoryNotice n, const std::string& p) {
            std::lock_guard lock(notices_mutex_);
            notices_.emplace_back(n, p);
        };
        auto r = std::make_unique<HistoryRecorder>(std::move(o));
        if (ready) {
            EXPECT_TRUE(r->flush(10s));
        }
        return r;
    }
    // What the database holds now, through a connection of its own.
    std::vector<HistoryRecord> records() {
        HistoryStore store;
        EXPECT_TRUE(store.open_existing(path()));
        auto all = store.records({}, 0, 1000);
        std::reverse(all.begin(), all.end());  // oldest first
        return all;
    }
    std::vector<RestoredRow> restore(HistoryRecorder& r, const std::string& account, std::int32_t minutes) {
        std::promise<std::vector<RestoredRow>> rows;
        r.restore(account, minutes, [&](std::vector<RestoredRow> back) { rows.set_value(std::move(back)); });
        auto future = rows.get_future();
        EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
        return future.get();
    }
    std::vector<std::pair<HistoryNotice, std::string>> notices() {
        std::lock_guard lock(notices_mutex_);
        return notices_;
    }

    std::atomic<std::int64_t> now_{kT0};
    std::mutex notices_mutex_;
    std::vector<std::pair<HistoryNotice, std::string>> notices_;
};

TEST_F(HistoryRecorderTest, RecordsARowsLifeAndItsTimeToCode) {
    auto r = recorder();
    r->rented(1, facts("13800000001"));
    r->rented(2, facts("13800000002"));
    r->rented(3, facts("13800000003"));
    r->rented(4, facts("13800000004"));
    r->rented(5, facts("13800000005"));
    // Row 1 gets a failed poll at 5000 ms and its code at 12000 ms. The time to code runs from the
    // rental to the successful answer, hence 12000, and the failed poll in between doesn't fix it.
    now_ += 5000;
    r->updated(1, "not yet", "获取失败"_gbk);
    // The poll's time ran out; the service let the number go.
    r->updated(4, "not yet", "未收到验证码"_gbk);
    r->updated(5, "手机号不存在或已释放"_gbk, "已释放"_gbk);
    now_ += 7000;
    r->updated(1, "您的验证码123456【快手】"_gbk, "获取成功"_gbk);
    r->updated(2, "发送成功"_gbk, "发送成功"_gbk);
    r->blacklisted(3);
    r->updated(3, "too late", "获取成功"_gbk);  // the row had gone: nothing changes
    ASSERT_TRUE(r->flush(10s));

    const auto all = records();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].account, "demo");
    EXPECT_EQ(all[0].project_name, "快手"_gbk);
    EXPECT_EQ(all[0].region, "上海"_gbk);
    EXPECT_EQ(all[0].operator_name, "移动"_gbk);
    EXPECT_EQ(all[0].rented_at_ms, kT0);
    EXPECT_EQ(all[0].state, HistoryState::received);
    EXPECT_EQ(all[0].sms_text, "您的验证码123456【快手】"_gbk);
    EXPECT_EQ(all[0].code, "123456");
    EXPECT_EQ(all[0].code_ms, 12000);
    EXPECT_TRUE(all[0].in_list);
    EXPECT_EQ(all[1].state, HistoryState::sms_sent);
    // A sent message is a success without a received code, so it has no time to code at all, which
    // differs from a time of 0.
    EXPECT_FALSE(all[1].code_ms);
    EXPECT_EQ(all[2].state, HistoryState::blacklisted);
    EXPECT_FALSE(all[2].in_list);
    EXPECT_EQ(all[2].sms_text, "");
    // In the list's words.
    EXPECT_EQ(all[3].state, HistoryState::no_code);
    EXPECT_EQ(history_state_text(all[3].state), "未收到验证码"_gbk);
    EXPECT_EQ(all[4].state, HistoryState::released);
    EXPECT_EQ(history_state_text(all[4].state), "已释放"_gbk);
    EXPECT_TRUE(notices().empty());
}

// The clock set back between a rental and its code: no negative time to code in the figures.
TEST_F(HistoryRecorderTest, AClockSetBackGivesATimeToCodeOfNothing) {
    auto r = recorder();
    r->rented(1, facts("13800000001"));
    now_ -= kMinute;
    r->updated(1, "您的验证码123456"_gbk, "获取成功"_gbk);
    ASSERT_TRUE(r->flush(10s));
    const auto all = records();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].code_ms, 0);
}

TEST_F(HistoryRecorderTest, AnAnswerThatOvertakesItsAppendIsKept) {
    auto r = recorder();
    // The poll wrote the row between its append and the window's hand-over.
    r->updated(7, "您的验证码5555"_gbk, "获取成功"_gbk);
    r->rented(7, facts("13800000007"));
    ASSERT_TRUE(r->flush(10s));
    const auto all = records();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].state, HistoryState::received);
    EXPECT_EQ(all[0].code, "5555");
    EXPECT_EQ(all[0].code_ms, 0);
}

// Another program (or a later run) waits for a number rented before: its answers land on the
// record made then, and a number whose code was taken leaves the list with its code.
TEST_F(HistoryRecorderTest, ARowFollowsARecordMadeBefore) {
    std::int64_t record = 0;
    {
        auto first = recorder();
        first->rented(1, facts("13800000001"));
        first->rented(2, facts("13800000002"));
        ASSERT_TRUE(first->flush(10s));
        // The record's id in the database is what outlives the run; row ids such as 1 and 40
        // belong to one recorder's list only.
        record = records().at(0).id;
    }
    now_ += 9000;
    auto later = recorder();
    later->updated(40, "您的验证码246810"_gbk, "获取成功"_gbk);  // before its pairing: kept
    later->follow(40, record);
    later->left(40);
    later->follow(41, 999);  // no such record: nothing is written
    later->updated(41, "x", "获取成功"_gbk);
    later->left(41);
    ASSERT_TRUE(later->flush(10s));

    const auto all = records();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].state, HistoryState::received);
    EXPECT_EQ(all[0].code, "246810");
    EXPECT_EQ(all[0].code_ms, 9000) << "counted from the rental";
    EXPECT_FALSE(all[0].in_list);
    // The second record was neither followed nor restored, so a new recorder leaves it waiting and
    // in the list: starting up alone closes nothing that is still within its keeping time.
    EXPECT_EQ(all[1].state, HistoryState::waiting);
    EXPECT_TRUE(all[1].in_list);
}

TEST_F(HistoryRecorderTest, RowsThatLeaveTheListAreClosed) {
    auto r = recorder();
    r->rented(1, facts("13800000001"));
    r->rented(2, facts("13800000002"));
    r->rented(3, facts("13800000003"));
    r->updated(2, "code 123456", "获取成功"_gbk);
    // Leaving the list settles the state: row 1 still waits and becomes no_code, while row 2 keeps
    // its received state. Once closed, row 1 takes no further answer.
    r->left(1);
    r->left(2);
    r->updated(1, "code 654321", "获取成功"_gbk);  // written by a stopped poll after it left
    ASSERT_TRUE(r->flush(10s));
    const auto all = records();
    EXPECT_EQ(all[0].state, HistoryState::no_code);
    EXPECT_EQ(all[1].state, HistoryState::received);
    EXPECT_FALSE(all[0].in_list);
    EXPECT_FALSE(all[1].in_list);
    EXPECT_EQ(all[2].state, HistoryState::waiting) << "a row still in the list is left alone";
    EXPECT_TRUE(all[2].in_list);
}

TEST_F(HistoryRecorderTest, WhatWasHandedOverIsWrittenBeforeTheRecorderEnds) {
    {
        // No flush here on purpose: the recorder's destructor has to write the 1000 calls still
        // queued or lose them.
        auto r = recorder();
        for (RowId row = 1; row <= 500; ++row) {
            r->rented(row, facts("138" + std::to_string(10000000 + row)));
            r->updated(row, "code 1234", "获取成功"_gbk);
        }
    }
    const auto all = records();
    ASSERT_EQ(all.size(), 500u);
    for (const auto& rec : all) EXPECT_EQ(rec.state, HistoryState::received) << rec.number;
}

TEST_F(HistoryRecorderTest, RowsComeBackForTheirAccountWithinThePollWindow) {
    {
        auto first_run = recorder();
        first_run->rented(1, facts("13800000001"));  // at kT0: its window runs out
        // This puts the first rental outside the 15-minute window at restore time (10 + 6 = 16)
        // and leaves the others well inside it (6).
        now_ += 10 * kMinute;
        first_run->rented(2, facts("13800000002"));
        first_run->rented(3, facts("13800000003", "alice"));
        first_run->rented(4, facts("13800000004"));
        first_run->updated(2, "您的验证码2222"_gbk, "获取成功"_gbk);
        first_run->updated(4, "not yet", "获取失败"_gbk);
        first_run->rented(5, facts("13800000005"));
        first_run->blacklisted(5);
    }
    now_ += 6 * kMinute;  // 16 minutes after the first rental, 6 after the others
    auto r = recorder();
    // Of five records two come back: the first is too old, the third belongs to alice, and the
    // fifth left the list when it was blacklisted. A received code doesn't keep a row from
    // returning, nor does a failed poll.
    const auto back = restore(*r, "demo", 15);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].row.number, "13800000002");
    EXPECT_EQ(back[0].code, "您的验证码2222"_gbk);
    EXPECT_EQ(back[0].state, "获取成功"_gbk);
    EXPECT_EQ(back[0].row.project_id, "1024");
    EXPECT_EQ(back[0].row.region, "上海"_gbk);
    EXPECT_EQ(back[0].row.operator_name, "移动"_gbk);
    EXPECT_EQ(back[1].row.number, "13800000004");
    EXPECT_EQ(back[1].code, "not yet");
    EXPECT_EQ(back[1].state, "获取失败"_gbk);
    // Asked again in the same run (a second login), the rows on offer are not offered twice.
    EXPECT_TRUE(restore(*r, "demo", 15).empty());

    // The list shows the fourth again as row 40; its code arrives.
    r->adopt({{40, back[1].record_id}});
    r->release({back[0].record_id});
    now_ += kMinute;
    r->updated(40, "您的验证码4444"_gbk, "获取成功"_gbk);
    ASSERT_TRUE(r->flush(10s));

    const auto all = records();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].state, HistoryState::no_code) << "its window had run out";
    EXPECT_FALSE(all[0].in_list);
    EXPECT_FALSE(all[1].in_list) << "released";
    EXPECT_EQ(all[1].state, HistoryState::received);
    EXPECT_TRUE(all[2].in_list) << "another account's row stays for its own login";
    EXPECT_EQ(all[3].state, HistoryState::received);
    EXPECT_EQ(all[3].code, "4444");
    // The rental was at minute 10 and the code comes at minute 17, so the time to code spans the
    // restart.
    EXPECT_EQ(all[3].code_ms, 7 * kMinute) << "counted from the first run's rental";
    EXPECT_TRUE(all[3].in_list);
    EXPECT_EQ(all[4].state, HistoryState::blacklisted);

    EXPECT_EQ(restore(*r, "alice", 15).size(), 1u);
    EXPECT_TRUE(restore(*r, "bob", 15).empty());
}

TEST_F(HistoryRecorderTest, APollWindowOfNothingBringsNothingBack) {
    {
        auto r = recorder();
        r->rented(1, facts("13800000001"));
    }
    auto r = recorder();
    // Even a record of age 0 counts as run out when the window is 0, so it is closed as no_code
    // instead of being offered.
    EXPECT_TRUE(restore(*r, "demo", 0).empty());
    ASSERT_TRUE(r->flush(10s));
    EXPECT_EQ(records()[0].state, HistoryState::no_code);
}

TEST_F(HistoryRecorderTest, OldRecordsGoAtTheStart) {
    constexpr std::int64_t kHour = 60 * kMinute;
    {
        auto r = recorder();
        r->rented(1, facts("13800000001"));
        now_ += 2 * kHour;
        r->rented(2, facts("13800000002"));
    }
    // Two days kept: the first is two days and an hour old, the second two days less an hour.
    now_ += 2 * 86400000LL - kHour;
    // The temporary recorder ends with this statement, so its clean-up is finished before the
    // records are read.
    recorder(2);
    const auto all = records();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].number, "13800000002");
}

TEST_F(HistoryRecorderTest, TellsOnceAndKeepsWorking) {
    // 4096 bytes of x are no database, so the recorder moves the file to a new name and starts an
    // empty one in its place. The record written afterwards shows that the run carries on
    // normally.
    put(path(), std::string(4096, 'x'));
    auto r = recorder();
    r->rented(1, facts("13800000001"));
    ASSERT_TRUE(r->flush(10s));
    EXPECT_EQ(r->opened(), HistoryOpenOutcome::set_aside);
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].first, HistoryNotice::set_aside);
    EXPECT_EQ(notices()[0].second, path() + ".damaged-stamp");
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(HistoryRecorderTest, AReadOnlyFileIsToldAndLeftAsItWas) {
    { auto r = recorder(); }
    ::chmod(path().c_str(), 0444);
    const std::string before = get(path());
    auto r = recorder();
    r->rented(1, facts("13800000001"));
    r->updated(1, "x", "获取成功"_gbk);
    ASSERT_TRUE(r->flush(10s));
    EXPECT_EQ(r->opened(), HistoryOpenOutcome::read_only);
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].first, HistoryNotice::read_only);
    // The recorder is ended before the comparison, so that anything it might write while closing
    // would show up too.
    r.reset();
    EXPECT_EQ(get(path()), before);
}

TEST_F(HistoryRecorderTest, TheCodeColumnNeverTakesThePieceOfTheRowsNumber) {
    // 3770 is the tail of the first number but not part of the second, so the same message yields
    // no code for row 1 and "3770" for row 2.
    const std::string sms = "您尾号3770的卡收到验证码 3770"_gbk;
    {
        auto r = recorder();
        r->rented(1, facts("17658463770"));
        r->rented(2, facts("13800000001"));
        r->updated(1, sms, "获取成功"_gbk);
        r->updated(2, sms, "获取成功"_gbk);
    }
    // A row brought back after a restart knows its number too.
    now_ += kMinute;
    auto r = recorder();
    const auto back = restore(*r, "demo", 15);
    ASSERT_EQ(back.size(), 2u);
    // Both numbers were rented at the same instant, so the pick goes by number instead of relying
    // on the order they come back in.
    const auto& mine = back[0].row.number == "17658463770" ? back[0] : back[1];
    ASSERT_EQ(mine.row.number, "17658463770");
    r->adopt({{40, mine.record_id}});
    r->updated(40, "号码17658463770，code 3770"_gbk, "获取成功"_gbk);
    ASSERT_TRUE(r->flush(10s));
    const auto all = records();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].number, "17658463770");
    EXPECT_EQ(all[0].sms_text, "号码17658463770，code 3770"_gbk);
    EXPECT_EQ(all[0].code, "");
    EXPECT_EQ(all[1].code, "3770") << "another number's row";
}

// A history file that is a link or another user's is told once; the run goes on without it.
TEST_F(HistoryRecorderTest, AFileNotTheUsersOwnIsToldOnceAndLeftAlone) {
    const std::string elsewhere = (dir_ / "elsewhere.db").string();
    { auto r = recorder(); }
    // The path now leads to a valid database through a link, so it is the link itself that gets
    // refused. At the end neither the target's bytes nor the link may have changed.
    std::filesystem::rename(path(), elsewhere);
    std::filesystem::create_symlink(elsewhere, path());
    const std::string before = get(elsewhere);
    auto r = recorder();
    r->rented(1, facts("13800000001"));
    r->updated(1, "code 1234", "获取成功"_gbk);
    EXPECT_TRUE(restore(*r, "demo", 15).empty());
    ASSERT_TRUE(r->flush(10s));
    EXPECT_EQ(r->opened(), HistoryOpenOutcome::foreign);
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].first, HistoryNotice::foreign);
    r.reset();
    EXPECT_EQ(get(elsewhere), before);
    EXPECT_TRUE(std::filesystem::is_symlink(path()));
}

// Another program holding the database: a write waits it out; the end of the program does
// not, and keeps what is left aside for the next one, which writes it in before its own.
TEST_F(HistoryRecorderTest, ABusyDatabaseIsWaitedOutButNeverHoldsUpTheEnd) {
    recorder().reset();  // the file exists
    {
        test::DatabaseHold hold(path());
        ASSERT_TRUE(hold.held());
        std::thread release([&] {
            std::this_thread::sleep_for(1500ms);
            hold.release();
        });
        auto r = recorder();
        r->rented(1, facts("13800000001"));
        EXPECT_TRUE(r->flush(20s));
        release.join();
    }
    ASSERT_EQ(records().size(), 1u) << "waited out, then written";

    std::optional<test::DatabaseHold> hold(path());
    ASSERT_TRUE(hold->held());
    auto r = recorder(90, false);
    r->updated(1, "success 验证码 482913"_gbk, "获取成功"_gbk);  // not this run's row: nothing
    r->rented(2, facts("13800000002"));
    r->updated(2, "您的验证码 482913"_gbk, "获取成功"_gbk);
    r->left(2);
    const auto ending = std::chrono::steady_clock::now();
    r.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - ending, 5s) << "the end never hangs on someone else's lock";
    EXPECT_EQ(records().size(), 1u);
    const auto told = notices();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), std::make_pair(HistoryNotice::spooled, std::string("busy")));
    struct stat st {};
    ASSERT_EQ(::stat(history_spool_path(path()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    hold.reset();
    recorder().reset();
    const auto all = records();
    ASSERT_EQ(all.size(), 2u) << "the next program wrote it in";
    EXPECT_EQ(all[1].number, "13800000002");
    EXPECT_EQ(all[1].code, "482913");
    EXPECT_EQ(all[1].state, HistoryState::received);
    EXPECT_FALSE(all[1].in_list);
    ASSERT_EQ(::stat(history_spool_path(path()).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0) << "written in once";
}

// The spool is opened only as a private file: never through a link, never another's.
TEST_F(HistoryRecorderTest, TheSpoolIsAPrivateFile) {
    const std::string spool = history_spool_path(path());
    const std::string elsewhere = (dir_ / "elsewhere").string();
    fs::create_symlink(elsewhere, spool);
    HistoryRecord record;
    record.number = "13800000001";
    std::string error;
    EXPECT_FALSE(spool_record(spool, record, error));
    EXPECT_FALSE(fs::exists(elsewhere)) << "nothing written through the link";
    fs::remove(spool);
    ::umask(0);
    EXPECT_TRUE(spool_record(spool, record, error)) << error;
    ::umask(022);
    struct stat st {};
    ASSERT_EQ(::stat(spool.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A record keeps every byte of its texts; a damaged line is left out.
    record.sms_text = std::string("a\tb\n\0\xff", 7);
    record.code_ms = 1234;
    HistoryRecord back;
    ASSERT_TRUE(parse_spool_line(spool_line(record).substr(0, spool_line(record).size() - 1), back));
    EXPECT_EQ(back.sms_text, record.sms_text);
    EXPECT_EQ(back.code_ms, 1234);
    EXPECT_FALSE(parse_spool_line("1\tzz", back));
}

TEST_F(HistoryRecorderTest, NoPlaceAtAllIsToldOnceAndNothingElseHappens) {
    HistoryRecorder::Options o;
    // The parent folder doesn't exist, so no file can be made there. Each later call must still be
    // accepted and flush must still return true, so that callers need no special path for a run
    // without history.
    o.path = (dir_ / "missing" / "history.db").string();
    int told = 0;
    o.on_notice = [&](HistoryNotice n, const std::string&) {
        EXPECT_EQ(n, HistoryNotice::unavailable);
        ++told;
    };
    HistoryRecorder r(std::move(o));
    r.rented(1, facts("13800000001"));
    r.updated(1, "x", "获取成功"_gbk);
    r.left(1);
    ASSERT_TRUE(r.flush(10s));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(r.opened(), HistoryOpenOutcome::failed);
}

TEST_F(HistoryRecorderTest, ThePollsWritesReachTheListAndTheRecorder) {
    NumberList list;
    RecordingListPort port(list);
    const RowId id = list.append({"13800000001", "1024", "上海"_gbk, "移动"_gbk});
    // The list is written whether or not a recorder is set, so results show up even before the
    // history is ready.
    port.write_result(id, "unrecorded", "获取失败"_gbk);  // no recorder yet
    EXPECT_EQ(list.find(id)->cells[kCodeColumn], "unrecorded");

    auto r = recorder();
    port.set_recorder(r.get());
    r->rented(id, facts("13800000001"));
    port.write_result(id, "您的验证码4711"_gbk, "获取成功"_gbk);  // (0000 would be a run of the number)
    EXPECT_EQ(list.find(id)->cells[kStateColumn], "获取成功"_gbk);
    ASSERT_TRUE(r->flush(10s));
    EXPECT_EQ(records()[0].code, "4711");
    // The port holds a plain pointer, and r, declared after it, is destroyed first; clearing it
    // keeps the port from pointing at a recorder that has ended.
    port.set_recorder(nullptr);
}

TEST(HistoryCode, CutByTheClickRulesOrFoundAsAClickFindsIt) {
    ClickSettings keyword;
    keyword.extract = true;
    keyword.keyword = "验证码"_gbk;
    keyword.digits = 6;
    ClickSettings pattern;
    pattern.code_pattern = "([A-Z]{2}\\d{2})";
    struct Case {
        const char* name;
        std::string text, state;
        ClickSettings settings;
        std::string code;
    };
    // A code is looked for only in the received state; the same text with 获取失败 gives nothing.
    // Without settings the first digit run of fitting length wins, so "12" and the 11 digits of
    // 13800138000 are passed over. The keyword rule takes six characters after the marker, letters
    // included: "abc123" rather than the earlier 2024. When its keyword isn't in the text, the
    // digit search takes over. A pattern comes before digits, giving AB12 and not 7788.
    const Case cases[] = {
        {"digits after the marker", "您的验证码123456【快手】"_gbk, "获取成功"_gbk, {}, "123456"},
        {"too short a run is skipped", "第12个 号码7788"_gbk, "获取成功"_gbk, {}, "7788"},
        {"too long a run is skipped", "13800138000 code 4321", "获取成功"_gbk, {}, "4321"},
        {"no digits", "hello", "获取成功"_gbk, {}, ""},
        {"a price is no code", "充值100.50元成功"_gbk, "获取成功"_gbk, {}, ""},
        {"not received", "您的验证码123456"_gbk, "获取失败"_gbk, {}, ""},
        {"sent, not received", "发送成功"_gbk, "发送成功"_gbk, {}, ""},
        {"the person's keyword rule", "2024年验证码abc123【x】"_gbk, "获取成功"_gbk, keyword, "abc123"},
        {"keyword missing: digits", "code 98765", "获取成功"_gbk, keyword, "98765"},
        {"never the number's tail", "您尾号3770的卡收到验证码 3770"_gbk, "获取成功"_gbk, {}, ""},
        {"never a run of the number", "您的号码1765 8463770已激活"_gbk, "获取成功"_gbk, {}, ""},
        {"the person's pattern", "单号 AB12，码 7788"_gbk, "获取成功"_gbk, pattern, "AB12"},
    };
    // One number serves all cases: 17658463770 ends in 3770 and splits into 1765 and 8463770,
    // which is why the two cases with those runs expect no code.
    for (const Case& c : cases) EXPECT_EQ(history_code(c.text, c.state, "17658463770", c.settings), c.code) << c.name;
}

}  // namespace
}  // namespace quorvel
