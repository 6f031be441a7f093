#include "client/history_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>

#include "support/temp_folder.h"
#include "text/charset.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::int64_t kHour = 3600000;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kT0 = 1700000000000;  // a fixed instant

// A rental of the account "demo". The state and code_ms are independent here, so a caller that
// passes received must also pass the delay if the record is to count in the timing figures. The
// SMS text, code and state cell keep their defaults.
HistoryRecord rental(std::string project, std::int64_t at, std::string number,
                     HistoryState state = HistoryState::waiting, std::optional<std::int64_t> code_ms = std::nullopt) {
    HistoryRecord r;
    r.account = "demo";
    r.rented_at_ms = at;
    r.project_id = std::move(project);
    // Reads r.project_id because the parameter was moved from on the line before.
    r.project_name = "name of " + r.project_id;
    r.region = "全国"_gbk;
    r.operator_name = "全部号"_gbk;
    r.number = std::move(number);
    r.state = state;
    r.code_ms = code_ms;
    // A waiting number is still on the user's list; a record created in another state starts off
    // it.
    r.in_list = state == HistoryState::waiting;
    return r;
}

// A filter with some of its parts set.
HistoryFilter where(std::int64_t from, std::int64_t to, std::string project = {},
                    std::optional<HistoryState> state = std::nullopt, std::string number = {}) {
    // The range takes from_ms and leaves out to_ms. An empty project, an empty number part or a
    // missing state puts no condition on that column.
    HistoryFilter f;
    f.from_ms = from;
    f.to_ms = to;
    f.project_id = std::move(project);
    f.state = state;
    f.number_part = std::move(number);
    return f;
}
// Bounds for filters that are to test something other than time.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Keeps the order of the records, so comparing ids checks the selection and the sorting at once.
std::vector<std::int64_t> ids(const std::vector<HistoryRecord>& records) {
    std::vector<std::int64_t> out;
    for (const auto& r : records) out.push_back(r.id);
    return out;
}

// GoogleTest builds a new fixture for each test, so store_ starts out unopened and a test chooses
// whether to open it or to use stores of its own.
class HistoryStoreTest : public test::TempFolderTest {
protected:
    std::string path() const { return (dir_ / "history.db").string(); }
    HistoryStore& opened() {
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a reference cannot do.
        EXPECT_EQ(store_.open(path(), "stamp").outcome, HistoryOpenOutcome::opened);
        return store_;
    }
    HistoryStore store_;
};

TEST_F(HistoryStoreTest, KeepsEveryFieldByteForByte) {
    HistoryStore& store = opened();
    HistoryRecord r = rental("1024", kT0, "13800138000");
    // The explicit length 4 carries the string past its zero byte; text bound or read back as a C
    // string would lose the final z.
    r.account = "用户"_gbk + std::string("\x81\xFF\x00z", 4);  // bytes that are no GBK text, and a zero byte
    r.project_name = "快手,\"极速\"\r\n版"_gbk;
    const std::int64_t id = store.insert(r);
    // A stored record has a positive id; 0 is the answer of an insert that wrote nothing, as the
    // read-only test shows.
    ASSERT_GT(id, 0);
    const auto back = store.find(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->account, r.account);
    EXPECT_EQ(back->project_name, r.project_name);
    EXPECT_EQ(back->region, r.region);
    EXPECT_EQ(back->number, r.number);
    EXPECT_EQ(back->rented_at_ms, kT0);
    EXPECT_EQ(back->state, HistoryState::waiting);
    EXPECT_FALSE(back->code_ms);
    EXPECT_TRUE(back->in_list);
    EXPECT_EQ(back->sms_text, "");
}

// A later result replaces the text, the code and the state cell, but code_ms keeps the delay of
// the first code: 42000 stays when 99000 follows.
TEST_F(HistoryStoreTest, TheFirstCodeCountsForTheTimeToCode) {
    HistoryStore& store = opened();
    const std::int64_t id = store.insert(rental("1", kT0, "13800000001"));
    // With nullopt no delay is recorded, so this early answer does not use up the place of the
    // first code. The state cell can say that fetching failed while the state is still waiting.
    ASSERT_TRUE(store.write_result(id, "not yet", "", "获取失败"_gbk, HistoryState::waiting, std::nullopt));
    EXPECT_EQ(store.find(id)->state_cell, "获取失败"_gbk);
    ASSERT_TRUE(
        store.write_result(id, "您的验证码123456"_gbk, "123456", "获取成功"_gbk, HistoryState::received, 42000));
    ASSERT_TRUE(
        store.write_result(id, "您的验证码654321"_gbk, "654321", "获取成功"_gbk, HistoryState::received, 99000));
    const auto r = store.find(id);
    EXPECT_EQ(r->sms_text, "您的验证码654321"_gbk);
    EXPECT_EQ(r->code, "654321");
    EXPECT_EQ(r->state, HistoryState::received);
    EXPECT_EQ(r->code_ms, 42000);
}

// The second argument of leave_list says whether the number was blacklisted. With false, a waiting
// record becomes no_code and a received one keeps its state; with true, the record becomes
// blacklisted.
TEST_F(HistoryStoreTest, LeavingTheListClosesAWaitingNumberAndKeepsAReceivedOne) {
    HistoryStore& store = opened();
    const std::int64_t waiting = store.insert(rental("1", kT0, "13800000001"));
    const std::int64_t received = store.insert(rental("1", kT0, "13800000002"));
    const std::int64_t blacklisted = store.insert(rental("1", kT0, "13800000003"));
    HistoryRecord other = rental("1", kT0, "13800000004");
    // A second account shows that in_list separates accounts and that the calls below leave its
    // row on the list.
    other.account = "alice";
    store.insert(other);
    store.write_result(received, "code 1234", "1234", "获取成功"_gbk, HistoryState::received, 1000);

    // All three share one rental time, so ascending id decides: the list runs in order of
    // insertion, whereas records() gives the newest first.
    EXPECT_EQ(ids(store.in_list("demo")), (std::vector<std::int64_t>{waiting, received, blacklisted}));
    ASSERT_TRUE(store.leave_list(waiting, false));
    ASSERT_TRUE(store.leave_list(received, false));
    ASSERT_TRUE(store.leave_list(blacklisted, true));
    EXPECT_EQ(store.find(waiting)->state, HistoryState::no_code);
    EXPECT_EQ(store.find(received)->state, HistoryState::received);
    EXPECT_EQ(store.find(blacklisted)->state, HistoryState::blacklisted);
    EXPECT_TRUE(store.in_list("demo").empty());
    EXPECT_EQ(store.in_list("alice").size(), 1u);
}

// Sends each filter through records, count and for_each, which must agree on what matches; records
// and for_each must also agree on the order.
TEST_F(HistoryStoreTest, QueriesByFilterNewestFirst) {
    HistoryStore& store = opened();
    const std::int64_t a = store.insert(rental("10", kT0, "13811110000", HistoryState::received, 5000));
    const std::int64_t b = store.insert(rental("10", kT0 + kHour, "13922220000", HistoryState::no_code));
    const std::int64_t c = store.insert(rental("20", kT0 + 2 * kHour, "13811112222", HistoryState::blacklisted));
    const std::int64_t d = store.insert(rental("20", kT0 + 3 * kHour, "15000001111", HistoryState::received, 9000));
    // Shares its time with d, so the higher id has to put it first. Its project "2" is also a
    // prefix of "20", which a prefix or substring match would confuse.
    const std::int64_t e = store.insert(rental("2", kT0 + 3 * kHour, "15000001112", HistoryState::sms_sent));

    struct Case {
        const char* name;
        HistoryFilter filter;
        std::vector<std::int64_t> expected;
    };
    // The number part may stand anywhere: "1111" is in the middle of 13811110000 and at the end of
    // 15000001111, while 15000001112 has just three ones in a row. The range from one to three
    // hours takes b and c and leaves out d and e, which lie exactly on its end.
    const Case cases[] = {
        {"everything; equal times by id", {}, {e, d, c, b, a}},
        {"a range, end excluded", where(kT0 + kHour, kT0 + 3 * kHour), {c, b}},
        {"one project, not a prefix of another", where(kMin, kMax, "2"), {e}},
        {"one project", where(kMin, kMax, "20"), {d, c}},
        {"one state", where(kMin, kMax, "", HistoryState::received), {d, a}},
        {"a number part", where(kMin, kMax, "", std::nullopt, "1111"), {d, c, a}},
        {"all at once", where(kT0, kT0 + 4 * kHour, "20", HistoryState::received, "0000"), {d}},
        {"nothing matches", where(kMin, kMax, "", std::nullopt, "999"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(store.records(c.filter, 0, 100)), c.expected);
        EXPECT_EQ(store.count(c.filter), static_cast<std::int64_t>(c.expected.size()));
        std::vector<std::int64_t> walked;
        EXPECT_TRUE(store.for_each(c.filter, [&](const HistoryRecord& r) {
            walked.push_back(r.id);
            // Returning true lets the walk go on, so walked collects the whole result.
            return true;
        }));
        EXPECT_EQ(walked, c.expected);
    }
    // Pages join up to the whole.
    std::vector<std::int64_t> paged;
    // Offsets 0, 2 and 4 give pages of 2, 2 and 1 records. Joining them works only if the order is
    // the same from one call to the next, hence the tie-break by id.
    for (std::int64_t offset = 0; offset < 5; offset += 2) {
        const auto page = ids(store.records({}, offset, 2));
        paged.insert(paged.end(), page.begin(), page.end());
    }
    EXPECT_EQ(paged, (std::vector<std::int64_t>{e, d, c, b, a}));
}

// The delays go in unsorted, so the figures come out right only if the store sorts them before
// taking the median and the percentile.
TEST_F(HistoryStoreTest, StatisticsPerProjectWithKnownFigures) {
    HistoryStore& store = opened();
    // Project 7: five numbers, four codes after 40, 10, 30 and 20 s.
    for (std::int64_t s : {40, 10, 30, 20})
        store.insert(rental("7", kT0 + s, "1380000" + std::to_string(1000 + s), HistoryState::received, s * 1000));
    store.insert(rental("7", kT0 + 500, "13800009999", HistoryState::no_code));
    // Project 8: ten codes after 1..10 s, renamed on its latest rental.
    for (int s = 1; s <= 10; ++s) {
        HistoryRecord r = rental("8", kT0 + s, "139000000" + std::to_string(10 + s), HistoryState::received, s * 1000);
        // The tenth rental has the latest time, so its name must stand for the project, although
        // nine older records carry another one.
        if (s == 10) r.project_name = "新名字"_gbk;
        store.insert(r);
    }
    // Project 9: three numbers without a code, one blacklisted.
    store.insert(rental("9", kT0, "15000000001", HistoryState::no_code));
    store.insert(rental("9", kT0, "15000000002", HistoryState::blacklisted));
    store.insert(rental("9", kT0, "15000000003", HistoryState::sms_sent));
    // Outside the range.
    store.insert(rental("7", kT0 - kDay, "13800000000", HistoryState::received, 1000000));

    // The filter carries a state and a number part that no rental here satisfies together; if
    // statistics applied them, the result would be empty.
    HistoryFilter range = where(kT0, kT0 + kDay, "", HistoryState::no_code, "555");  // state and number do not count
    const auto stats = store.statistics(range);
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[0].project_id, "7");
    EXPECT_EQ(stats[0].rented, 5);
    EXPECT_EQ(stats[0].received, 4);
    EXPECT_DOUBLE_EQ(stats[0].success_rate, 0.8);
    // Sorted, the delays are 10, 20, 30 and 40 s: the median is (20 + 30) / 2 = 25, and the 90th
    // percentile has rank 0.9 * 4 = 3.6, rounded up to 4, which is 40. The 1000 s rental from the
    // day before would shift both if the range let it in.
    EXPECT_EQ(stats[0].median_seconds, 25.0);
    EXPECT_EQ(stats[0].p90_seconds, 40.0);

    EXPECT_EQ(stats[1].project_id, "8");
    EXPECT_EQ(stats[1].project_name, "新名字"_gbk);
    EXPECT_EQ(stats[1].rented, 10);
    EXPECT_DOUBLE_EQ(stats[1].success_rate, 1.0);
    // Ten delays of 1 to 10 s: the median is (5 + 6) / 2, and rank 0.9 * 10 = 9 picks the ninth
    // value.
    EXPECT_EQ(stats[1].median_seconds, 5.5);
    EXPECT_EQ(stats[1].p90_seconds, 9.0);

    EXPECT_EQ(stats[2].project_id, "9");
    EXPECT_EQ(stats[2].rented, 3);
    EXPECT_EQ(stats[2].received, 0);
    EXPECT_EQ(stats[2].sent, 1);
    EXPECT_DOUBLE_EQ(stats[2].success_rate, 1.0 / 3) << "the sent SMS is the number's success";
    // Without a code there is no delay to measure, so the figures are absent and not 0, which
    // would read as an instant code.
    EXPECT_FALSE(stats[2].median_seconds);
    EXPECT_FALSE(stats[2].p90_seconds);

    // Unlike the state and the number part, the project does narrow the statistics.
    range.project_id = "8";
    ASSERT_EQ(store.statistics(range).size(), 1u);
    // Lists distinct projects: 7 appears once despite its six rentals.
    EXPECT_EQ(store.projects().size(), 3u);
}

// What became of a number after its code came or its SMS went (blacklisted, as the recorder
// writes it) does not undo the success.
TEST_F(HistoryStoreTest, ACodeOrASentSmsCountsWhateverBecameOfTheNumberAfterwards) {
    HistoryStore& store = opened();
    // Integer division drops the started hour: 1700000000000 becomes 1699999200000. Codes 10 s and
    // 20 s later then fall into one and the same hour.
    const std::int64_t hour0 = (kT0 / kHour) * kHour;
    auto rent = [&](const std::string& number) { return store.insert(rental("5", hour0, number)); };
    // Codes after 10 s and 20 s; the second number is blacklisted then.
    const std::int64_t kept = rent("13800000001");
    const std::int64_t blacklisted_code = rent("13800000002");
    ASSERT_TRUE(store.write_result(kept, "码111111"_gbk, "111111", "获取成功"_gbk, HistoryState::received, 10000));
    ASSERT_TRUE(
        store.write_result(blacklisted_code, "码222222"_gbk, "222222", "获取成功"_gbk, HistoryState::received, 20000));
    // The state is now blacklisted, so a count taken from the current state alone would find one
    // received code instead of two.
    ASSERT_TRUE(store.leave_list(blacklisted_code, true));
    // SMS sent from two numbers; the second is blacklisted then.
    for (const std::string number : {"13800000003", "13800000004"}) {
        const std::int64_t id = rent(number);
        // A sent SMS has neither code nor delay, so it raises sent and the success rate but leaves
        // the median and the codes per hour alone.
        ASSERT_TRUE(store.write_result(id, "发送成功"_gbk, "", "发送成功"_gbk, HistoryState::sms_sent, std::nullopt));
        if (number == "13800000004") {
            ASSERT_TRUE(store.leave_list(id, true));
        }
    }
    // Nothing came: blacklisted, and left without a code.
    ASSERT_TRUE(store.leave_list(rent("13800000005"), true));
    // This number and the one before raise rented to 6 and add no success.
    ASSERT_TRUE(store.leave_list(rent("13800000006"), false));

    const auto stats = store.statistics({});
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].rented, 6);
    EXPECT_EQ(stats[0].received, 2);
    EXPECT_EQ(stats[0].sent, 2);
    // Two codes and two sent messages out of six numbers.
    EXPECT_DOUBLE_EQ(stats[0].success_rate, 4.0 / 6);
    EXPECT_EQ(stats[0].median_seconds, 15.0);
    const auto hours = store.codes_per_hour({}, 0);
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(hours[0].codes, 2);
}

// Both helpers expect ascending values and give nothing for an empty list. The median averages the
// two middle values when the count is even; the percentile returns an actual element and does not
// interpolate.
TEST(HistoryFigures, MedianAndNearestRankPercentile) {
    struct Case {
        std::vector<double> sorted;
        std::optional<double> median, p90;
    };
    // The rank is p * n rounded up: 0.9 * 2 = 1.8 gives the second value, 0.9 * 10 gives the
    // ninth, and 0.9 * 11 = 9.9 gives the tenth.
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt},
        {{7}, 7, 7},
        {{1, 3}, 2, 3},
        {{1, 2, 3}, 2, 3},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5.5, 9},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 6, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sorted_median(c.sorted), c.median) << c.sorted.size();
        EXPECT_EQ(sorted_percentile(c.sorted, 0.9), c.p90) << c.sorted.size();
    }
}

// A code belongs to the hour in which it arrived, rented_at_ms + code_ms, and not to the hour of
// the rental: 0:59 plus 62 minutes is 2:01, in the third hour.
TEST_F(HistoryStoreTest, CodesPerHourOfTheLocalClock) {
    HistoryStore& store = opened();
    const std::int64_t hour0 = (kT0 / kHour) * kHour;  // a whole UTC hour
    // Codes at 0:10, 0:50, 1:05 (UTC) and one rented at 0:59 whose code came at 2:01.
    store.insert(rental("1", hour0 + 5 * 60000, "13800000001", HistoryState::received, 5 * 60000));
    store.insert(rental("1", hour0 + 45 * 60000, "13800000002", HistoryState::received, 5 * 60000));
    store.insert(rental("1", hour0 + 60 * 60000, "13800000003", HistoryState::received, 5 * 60000));
    store.insert(rental("1", hour0 + 59 * 60000, "13800000004", HistoryState::received, 62 * 60000));
    // Has no code, so it must not raise the first hour's count.
    store.insert(rental("1", hour0, "13800000005", HistoryState::no_code));

    const auto utc = store.codes_per_hour({}, 0);
    ASSERT_EQ(utc.size(), 3u);
    EXPECT_EQ(utc[0].hour_start_ms, hour0);
    EXPECT_EQ(utc[0].codes, 2);
    EXPECT_EQ(utc[1].hour_start_ms, hour0 + kHour);
    EXPECT_EQ(utc[1].codes, 1);
    EXPECT_EQ(utc[2].hour_start_ms, hour0 + 2 * kHour);
    EXPECT_EQ(utc[2].codes, 1);

    // Half an hour ahead of UTC: 0:10 and 0:50 UTC fall into different local hours.
    const auto half = store.codes_per_hour({}, 30 * 60000);
    // Shifted by 30 minutes, the codes arrive at 0:40, 1:20, 1:35 and 2:31 local time, which makes
    // 1, 2 and 1.
    std::vector<std::int64_t> counts;
    for (const auto& h : half) counts.push_back(h.codes);
    EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 2, 1}));
    // The hour starts at local 0:00 but is reported as a UTC instant, half an hour before hour0.
    EXPECT_EQ(half[0].hour_start_ms, hour0 - 30 * 60000);
}

TEST_F(HistoryStoreTest, RetentionAndClearing) {
    HistoryStore& store = opened();
    const std::int64_t old = store.insert(rental("1", kT0 - 91 * kDay, "13800000001"));
    const std::int64_t recent = store.insert(rental("1", kT0 - 89 * kDay, "13800000002"));
    // The limit of 90 days lies between the two rentals, and the return value is the number of
    // rows removed.
    EXPECT_EQ(store.remove_older_than(kT0 - 90 * kDay), 1);
    EXPECT_FALSE(store.find(old));
    EXPECT_TRUE(store.find(recent));

    ASSERT_TRUE(store.clear());
    EXPECT_EQ(store.count({}), 0);
    // Ids are never handed out twice: a recorder still pairing a row with `recent` must not
    // write into a newer record.
    EXPECT_GT(store.insert(rental("1", kT0, "13800000003")), recent);
    // Closed before the files are read, so that the bytes examined are those the store leaves
    // behind.
    store.close();
    // The removed numbers are gone from the files too.
    const std::string bytes = get(path()) + get(path() + "-wal");
    EXPECT_EQ(bytes.find("13800000002"), std::string::npos);
}

// ---- opening ---------------------------------------------------------------------------------

void make_healthy(const std::string& path, int records) {
    HistoryStore store;
    // A fatal failure here leaves just this helper; the calling test goes on.
    ASSERT_EQ(store.open(path, "x").outcome, HistoryOpenOutcome::opened);
    for (int i = 0; i < records; ++i) store.insert(rental("1", kT0 + i, "138" + std::to_string(10000000 + i)));
}

// Three kinds of unusable file lead to the same result: the old file is renamed together with its
// log, byte for byte, and an empty working store takes its place.
TEST_F(HistoryStoreTest, AFileThatIsNoHealthyDatabaseIsSetAsideWhole) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> spoil;
    };
    const Case cases[] = {
        {"random bytes",
         [](const std::string& p) {
             // The fixed seed produces the same bytes on each run.
             std::mt19937 random(7);
             std::string bytes(64 * 1024, '\0');
             for (char& c : bytes) c = static_cast<char>(random());
             put(p, bytes);
         }},
        {"cut short",
         [](const std::string& p) {
             // Enough records to fill many pages, so that halving the file keeps the header and
             // loses pages behind it.
             make_healthy(p, 3000);
             fs::resize_file(p, fs::file_size(p) / 2);
         }},
        {"a table of the same name that is not ours",
         [](const std::string& p) {
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             // The file is sound SQLite, but its rentals table has other columns; it has to be
             // recognised by its schema and not by corruption.
             sqlite3_exec(db, "CREATE TABLE rentals (x)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case in an empty folder. The stamp is the same for all, so a file set aside
        // by the previous case would occupy the expected name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.spoil(path());
        // SQLite finds a log by the database's name, so one left behind would end up next to the
        // new file. It has to move along with the old one.
        put(path() + "-wal", "an old log");
        const std::string before = get(path());

        HistoryStore store;
        const HistoryOpening opening = store.open(path(), "20240131-235959");
        ASSERT_EQ(opening.outcome, HistoryOpenOutcome::set_aside) << opening.error;
        EXPECT_EQ(opening.set_aside_as, path() + ".damaged-20240131-235959");
        EXPECT_EQ(get(opening.set_aside_as), before);
        EXPECT_EQ(get(opening.set_aside_as + "-wal"), "an old log");
        // The new one works.
        EXPECT_GT(store.insert(rental("1", kT0, "13800000001")), 0);
        EXPECT_EQ(store.count({}), 1);
    }
}

TEST_F(HistoryStoreTest, ASecondSetAsideInTheSameSecondTakesAFreeName) {
    put(path(), "garbage garbage garbage garbage garbage garbage garbage garbage garbage garbage garbage");
    put(path() + ".damaged-s", "an earlier one");
    HistoryStore store;
    const HistoryOpening opening = store.open(path(), "s");
    EXPECT_EQ(opening.outcome, HistoryOpenOutcome::set_aside);
    EXPECT_EQ(opening.set_aside_as, path() + ".damaged-s-2");
    EXPECT_EQ(get(path() + ".damaged-s"), "an earlier one");

    // An earlier log left alone under the name takes it too: nothing is moved onto it.
    store.close();
    put(path(), "garbage garbage garbage garbage garbage garbage garbage garbage garbage garbage garbage");
    put(path() + "-wal", "this file's log");
    put(path() + ".damaged-t-wal", "an earlier log");
    const HistoryOpening again = store.open(path(), "t");
    EXPECT_EQ(again.set_aside_as, path() + ".damaged-t-2");
    EXPECT_EQ(get(path() + ".damaged-t-wal"), "an earlier log");
    EXPECT_EQ(get(path() + ".damaged-t-2-wal"), "this file's log");
}

// Write permission is taken away after the records are stored: reading still works, an insert
// returns 0 and the file keeps its bytes.
TEST_F(HistoryStoreTest, AReadOnlyFileIsReadAndNeverWritten) {
    make_healthy(path(), 2);
    ::chmod(path().c_str(), 0444);
    const std::string before = get(path());
    HistoryStore store;
    EXPECT_EQ(store.open(path(), "x").outcome, HistoryOpenOutcome::read_only);
    EXPECT_EQ(store.count({}), 2);
    EXPECT_EQ(store.insert(rental("1", kT0, "13800000009")), 0);
    // A refused write is no sign of a broken file and must not be reported as one.
    EXPECT_FALSE(store.last_failure_is_damage());
    store.close();
    EXPECT_EQ(get(path()), before);
    EXPECT_THAT(entries(), ::testing::Not(::testing::Contains(::testing::HasSubstr("damaged"))));
}

// Neither a missing parent folder nor a directory in the file's place says anything about the
// history itself, so open() reports failed, and the directory stays where it is instead of being
// renamed.
TEST_F(HistoryStoreTest, NoPlaceForTheFileIsAFailureNotADamage) {
    HistoryStore store;
    const HistoryOpening opening = store.open((dir_ / "missing" / "history.db").string(), "x");
    EXPECT_EQ(opening.outcome, HistoryOpenOutcome::failed);
    EXPECT_FALSE(opening.error.empty());
    fs::create_directories(dir_ / "a directory.db");
    EXPECT_EQ(store.open((dir_ / "a directory.db").string(), "x").outcome, HistoryOpenOutcome::failed);
    EXPECT_TRUE(fs::is_directory(dir_ / "a directory.db"));
}

// The history holds every SMS: the file and its log are the user's alone whatever the umask,
// and a file made readable by others before is made private again.
TEST_F(HistoryStoreTest, TheFileAndItsLogAreTheUsersAlone) {
    const auto mode_of = [](const std::string& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    const mode_t umask_before = ::umask(022);
    HistoryStore& store = opened();
    EXPECT_GT(store.insert(rental("1", kT0, "13800000001")), 0);  // the log and its index now exist
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode_of(path() + suffix), 0600) << suffix;
    store.close();

    for (const mode_t loose : {0644, 0660}) {  // rights of others, of the group alone
        ::chmod(path().c_str(), loose);
        HistoryStore again;
        EXPECT_EQ(again.open(path(), "x").outcome, HistoryOpenOutcome::opened);
        EXPECT_EQ(again.count({}), 1);
        EXPECT_EQ(mode_of(path()), 0600) << std::oct << loose;
    }
    ::umask(umask_before);
}

// Another user may plant the file, or a link, in a shared folder: such a file is not opened,
// nothing is written through it and nothing is made at a link's target.
TEST_F(HistoryStoreTest, AFileThatIsALinkOrAnotherUsersIsNeverOpened) {
    const std::string real = (dir_ / "real.db").string();
    make_healthy(real, 2);
    const std::string real_bytes = get(real);
    // Does not exist at first: opening through the dangling link with permission to create would
    // make it.
    const std::string nowhere = (dir_ / "nowhere.db").string();
    const std::string victim = (dir_ / "victim").string();
    put(victim, "someone's file");
    const struct Case {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"a link to a database", [&] { fs::create_symlink(real, path()); }},
        {"a dangling link", [&] { fs::create_symlink(nowhere, path()); }},
        {"a log that is a link",
         [&] {
             make_healthy(path(), 1);
             fs::create_symlink(victim, path() + "-wal");
         }},
    };
    for (const Case& c : cases) {
        // fs::remove takes away a link itself and not its target, so real.db and victim survive
        // into the next case; a name that does not exist is no error.
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path() + suffix);
        c.plant();
        HistoryStore store;
        EXPECT_EQ(store.open(path(), "x").outcome, HistoryOpenOutcome::foreign) << c.name;
        EXPECT_FALSE(store.is_open()) << c.name;
        // The path that opens existing files must refuse the same plants as open().
        EXPECT_FALSE(HistoryStore().open_existing(path())) << c.name;
        EXPECT_EQ(get(real), real_bytes) << c.name;
        EXPECT_FALSE(fs::exists(nowhere)) << c.name;
        EXPECT_EQ(get(victim), "someone's file") << c.name;
    }

    // Another user's file (the tests run as root, which may give a file away).
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path() + suffix);
    make_healthy(path(), 1);
    // Changing the owner normally needs root. The skip comes last, so the link cases above have
    // already run.
    if (::chown(path().c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give a file to another user";
    const std::string theirs = get(path());
    HistoryStore store;
    EXPECT_EQ(store.open(path(), "x").outcome, HistoryOpenOutcome::foreign);
    EXPECT_FALSE(HistoryStore().open_existing(path()));
    EXPECT_EQ(get(path()), theirs);
}

// Two stores share one file. The reader counts 0 first, so the later 1 shows that a connection
// already in use sees new records without reopening.
TEST_F(HistoryStoreTest, TheWindowsConnectionSeesTheWritersRecords) {
    HistoryStore& writer = opened();
    HistoryStore reader;
    ASSERT_TRUE(reader.open_existing(path()));
    EXPECT_EQ(reader.count({}), 0);
    writer.insert(rental("1", kT0, "13800000001"));
    EXPECT_EQ(reader.count({}), 1);
    HistoryStore none;
    // open_existing must not create the file, as SQLite's default open would.
    EXPECT_FALSE(none.open_existing((dir_ / "nothing.db").string()));
    EXPECT_THAT(entries(), ::testing::Not(::testing::Contains("nothing.db")));
}

// ---- CSV -------------------------------------------------------------------------------------

TEST(HistoryCsv, QuotesExactlyWhatRfc4180Asks) {
    // A comma, a quote, a CR or an LF puts the field in quotes and doubles the quotes inside it.
    // Spaces at the ends and Chinese text do not, and both are written unchanged.
    struct Case {
        std::string field, written;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"crlf\r\n", "\"crlf\r\n\""},
        {"您的验证码123456【快手】", "您的验证码123456【快手】"},
        {"验证码,\"中文\"", "\"验证码,\"\"中文\"\"\""},
        {" spaces kept ", " spaces kept "},
    };
    for (const Case& c : cases) EXPECT_EQ(csv_field(c.field), c.written) << c.field;
    // The empty last field leaves a trailing comma, and the line ends in CR LF.
    EXPECT_EQ(csv_line({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

TEST(HistoryCsv, ARecordsLineIsUtf8WithEveryColumn) {
    HistoryRecord r = rental("1024", kT0, "13800138000", HistoryState::received, 12345);
    r.project_name = "快手,极速版"_gbk;
    r.sms_text = "您的验证码\"123456\"\r\n【快手】"_gbk;
    r.code = "123456";
    // The caller supplies the time format, which keeps the expected line independent of the time
    // zone. The GBK fields come out as UTF-8, the state column follows from the state, and 12345
    // ms is written as 12.3 seconds.
    const std::string line = history_csv_line(r, [](std::int64_t ms) { return "t" + std::to_string(ms); });
    EXPECT_EQ(line,
              "t1700000000000,demo,1024,\"快手,极速版\",全国,全部号,13800138000,"
              "\"您的验证码\"\"123456\"\"\r\n【快手】\",123456,获取成功,12.3\r\n");
    EXPECT_EQ(history_csv_header(), "时间,账号,项目编号,项目名称,地区,服务商,手机号,短信内容,验证码,状态,到码秒数\r\n");
}

// An SMS or a name that a spreadsheet would run as a formula is written as text.
TEST(HistoryCsv, TextsThatWouldBeFormulasAreWrittenAsText) {
    struct Case {
        std::string text, written;
    };
    // A leading =, +, -, @, tab or CR gets an apostrophe in front; the same characters further
    // inside, as in "1-2", change nothing.
    const Case cases[] = {
        {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
        {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "'\r=1"},
        {"验证码=1234", "验证码=1234"},
        {"1-2", "1-2"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(spreadsheet_text(c.text), c.written) << c.text;

    HistoryRecord r = rental("1024", kT0, "13800138000", HistoryState::received, 12345);
    r.project_name = "=1+1";
    // The apostrophe is added before the CSV quoting: the comma then puts the whole text in
    // quotes, with the apostrophe inside them.
    r.sms_text = "@x, -y"_gbk;
    const std::string line = history_csv_line(r, [](std::int64_t) { return "-t"; });
    EXPECT_EQ(line, "-t,demo,1024,'=1+1,全国,全部号,13800138000,\"'@x, -y\",,获取成功,12.3\r\n")
        << "the time and the figures are the client's own and stay as they are";
}

}  // namespace
}  // namespace quorvel
