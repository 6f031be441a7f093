// quorvel-sim's SMS-Activate side as a peer: a whole session, the error words it can be made to
// answer, a lost answer, optional actions switched off, the key kept out of its log, and its
// JSON. Spoken to with raw HTTP bytes on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "support/sim_process.h"
#include "support/temp_folder.h"

using quorvel::test::raw_exchange;
using quorvel::test::raw_request;
using quorvel::test::SimProcess;

namespace {

// Used as the default key by the helpers and by pointer in the error table further down: c_str()
// stays valid there because this string lives as long as the program.
const std::string kKey = "quorvel-demo-key";

// One answer taken apart. A status of 0 with empty texts stands for no complete header block, so a
// closed connection does not look like any HTTP status.
struct Answer {
    int status = 0;
    std::string headers;
    std::string body;
};

// Sends one GET and splits the answer at the first blank line. The query is put into the URL as it
// stands, so callers encode what needs it.
Answer ask(const SimProcess& sim, const std::string& query, const std::string& key = kKey) {
    const std::string raw =
        raw_exchange(sim.port(), raw_request("GET", "/stubs/handler_api.php?api_key=" + key + "&" + query));
    Answer a;
    // The cut falls before the blank line's own CRLF, so the last header line in `headers` has no
    // "\r" behind it; a search for a header must also accept the end of the text.
    const size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return a;
    a.headers = raw.substr(0, end);
    a.body = raw.substr(end + 4);
    // "HTTP/1.1 " is 9 characters long, so atoi starts at the status code and stops at the blank
    // after it: "HTTP/1.1 429 ..." gives 429.
    if (raw.rfind("HTTP/1.1 ", 0) == 0) a.status = std::atoi(raw.c_str() + 9);
    return a;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that holds `from` itself is
    // not replaced again. `from` must not be empty: an empty text is found at every position.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Returns the activation id, not the phone number: "ACCESS_NUMBER:1000001:79..." gives "1000001".
// Any other answer, an error word included, gives the empty text, so callers check for that before
// they build a query with the id.
std::string rent(const SimProcess& sim, const std::string& query) {
    std::smatch m;
    // Kept in a variable because the match results point into this string; a temporary would be
    // gone before m[1] is read.
    const std::string body = ask(sim, "action=getNumber&" + query).body;
    return std::regex_match(body, m, std::regex("ACCESS_NUMBER:(\\d+):\\d+")) ? std::string(m[1]) : std::string();
}

// With exceptions off, a body that is not JSON gives a discarded value rather than a throw. Tests
// that keep the result in a constant check is_object() or a status first, since a constant value
// may not be indexed by a key it lacks.
nlohmann::json ask_json(const SimProcess& sim, const std::string& query) {
    return nlohmann::json::parse(ask(sim, query).body, nullptr, false);
}

}  // namespace

// One rental is taken from start to payment and a second one to its cancellation, on a single
// simulator. The rows depend on each other: the balance of 12.32 is 12.50 less the first rental's
// 0.18, and it stays so because the second is cancelled.
TEST(SimActivate, ASessionAnswersAsDocumented) {
    // A delay of -1 holds the codes back, so the waiting rows cannot be overtaken by an SMS; the
    // row that sets code_delay_ms=300 lets it come.
    SimProcess sim({"--code-delay-ms", "-1"});
    ASSERT_TRUE(sim.running());
    // "{id}" is the activation rented last, "{code}" the code read last; a row with `control`
    // changes the stand-in first; `poll` asks until the answer matches (the SMS is on its way).
    struct Step {
        // Shown when a row fails, as the rows share one assertion.
        const char* name;
        const char* control;
        const char* query;
        // A regular expression for the whole body. Rows that begin with ACCESS_NUMBER: or
        // STATUS_OK: need a first group, since the loop takes the id or the code from it.
        const char* expected;
        bool poll = false;
    } steps[] = {
        {"balance", nullptr, "action=getBalance", "ACCESS_BALANCE:12\\.50"},
        {"rental", nullptr, "action=getNumber&service=tg&country=0&operator=mts&maxPrice=0.18",
         "ACCESS_NUMBER:(\\d+):79\\d{9}"},
        {"waiting", nullptr, "action=getStatus&id={id}", "STATUS_WAIT_CODE"},
        {"no SMS yet", nullptr, "action=getFullSms&id={id}", "STATUS_WAIT_CODE"},
        {"ready", nullptr, "action=setStatus&id={id}&status=1", "ACCESS_READY"},
        {"the code", "code_delay_ms=300", "action=getStatus&id={id}", "STATUS_OK:(\\d{5})", true},
        {"the whole SMS, in the country's language", nullptr, "action=getFullSms&id={id}",
         "FULL_SMS:Код для входа в Telegram: {code}\\. Никому не давайте этот код\\."},
        {"another SMS", nullptr, "action=setStatus&id={id}&status=3", "ACCESS_RETRY_GET"},
        // The delay counts again from the request: 300 ms since the rental are gone already.
        {"waiting again, with the last code", nullptr, "action=getStatus&id={id}", "STATUS_WAIT_RETRY:{code}"},
        {"the second code", nullptr, "action=getStatus&id={id}", "STATUS_OK:(\\d{5})", true},
        {"done", nullptr, "action=setStatus&id={id}&status=6", "ACCESS_ACTIVATION"},
        {"paid", nullptr, "action=getBalance", "ACCESS_BALANCE:12\\.32"},
        {"rental in the USA", nullptr, "action=getNumber&service=wa&country=187", "ACCESS_NUMBER:(\\d+):1\\d{10}"},
        {"cancel too early", nullptr, "action=setStatus&id={id}&status=8", "EARLY_CANCEL_DENIED"},
        {"cancel allowed", "sa_early_cancel_minutes=0", "action=setStatus&id={id}&status=8", "ACCESS_CANCEL"},
        {"cancelled", nullptr, "action=getStatus&id={id}", "STATUS_CANCEL"},
        {"a cancel costs nothing", nullptr, "action=getBalance", "ACCESS_BALANCE:12\\.32"},
        {"unknown activation", nullptr, "action=getStatus&id=42", "NO_ACTIVATION"},
    };
    // Both carry values from one row to later ones. They are empty until the first rental and the
    // first code, so a row with a placeholder must come after the row that fills it.
    std::string id, code;
    for (const Step& step : steps) {
        if (step.control) {
            ASSERT_TRUE(sim.configure(step.control)) << step.name;
        }
        const std::string query = replace_all(step.query, "{id}", id);
        // Built before the request, so "{code}" is the code of an earlier row and not the one this
        // row may read. The code is digits only and needs no escaping: after 12345 the pattern is
        // "STATUS_WAIT_RETRY:12345".
        const std::regex expected(replace_all(step.expected, "{code}", code));
        // A steady clock, so a change of the system time neither cuts the ten seconds short nor
        // stretches them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string body;
        std::smatch m;
        // The request is made at least once, and just once for a row without `poll`: the first
        // mismatch then ends the loop. A polled row asks again every 20 ms until it matches or the
        // deadline passes.
        while (!std::regex_match(body = ask(sim, query).body, m, expected) && step.poll &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Matches the last body again to tell a match from a timeout. It has to stop the test on
        // failure, because m[1] is read next and later rows build on it.
        ASSERT_TRUE(std::regex_match(body, m, expected)) << step.name << ": " << body;
        if (body.starts_with("ACCESS_NUMBER:")) id = m[1];
        // STATUS_WAIT_RETRY does not begin with this prefix, so repeating the last code leaves
        // `code` alone until a new one is read.
        if (body.starts_with("STATUS_OK:")) code = m[1];
    }
}

// The first rows get their error from a real cause, the later ones through sa_fault. No row may
// rent a number: the checks behind the table expect the full balance and, with 1000001, the first
// id.
TEST(SimActivate, ErrorWordsComeOfTheirCauseOrWhenForced) {
    SimProcess sim({"--code-delay-ms", "-1"});
    ASSERT_TRUE(sim.running());
    struct Case {
        const char* name;
        // Clearing sa_fault does not undo other controls: the balance of 0.10 lasts until the
        // "forced BAD_KEY" row sets 12.50 again, so those rows must keep their order.
        const char* control;  // applied before the request; sa_fault= clears the forced ones after it
        const char* query;
        const char* key;
        const char* expected;
    } cases[] = {
        {"wrong key", nullptr, "action=getBalance", "another-key", "BAD_KEY"},
        {"missing key", nullptr, "action=getBalance", "", "BAD_KEY"},
        {"unknown service", nullptr, "action=getNumber&service=zz&country=0", kKey.c_str(), "BAD_SERVICE"},
        {"max price below the price", nullptr, "action=getNumber&service=tg&country=0&maxPrice=0.17", kKey.c_str(),
         "WRONG_MAX_PRICE:0.18"},
        {"no stock", nullptr, "action=getNumber&service=wa&country=3", kKey.c_str(), "NO_NUMBERS"},
        {"an operator the country lacks", nullptr, "action=getNumber&service=tg&country=0&operator=verizon",
         kKey.c_str(), "NO_NUMBERS"},
        {"not enough money", "sa_balance=0.10", "action=getNumber&service=tg&country=0", kKey.c_str(), "NO_BALANCE"},
        {"unknown activation", nullptr, "action=setStatus&id=7&status=6", kKey.c_str(), "NO_ACTIVATION"},
        {"forced BAD_KEY", "sa_balance=12.50&sa_fault=BAD_KEY@getBalance", "action=getBalance", kKey.c_str(),
         "BAD_KEY"},
        {"forced NO_NUMBERS", "sa_fault=NO_NUMBERS@getNumber", "action=getNumber&service=tg", kKey.c_str(),
         "NO_NUMBERS"},
        {"forced NO_BALANCE", "sa_fault=NO_BALANCE", "action=getNumber&service=tg", kKey.c_str(), "NO_BALANCE"},
        {"forced NO_ACTIVATION", "sa_fault=NO_ACTIVATION@getStatus", "action=getStatus&id=1", kKey.c_str(),
         "NO_ACTIVATION"},
        {"forced BAD_SERVICE", "sa_fault=BAD_SERVICE@getNumber", "action=getNumber&service=tg", kKey.c_str(),
         "BAD_SERVICE"},
        {"forced WRONG_MAX_PRICE, the request's price", "sa_fault=WRONG_MAX_PRICE@getNumber",
         "action=getNumber&service=go&country=187", kKey.c_str(), "WRONG_MAX_PRICE:0.40"},
        {"forced BANNED with its time", "sa_fault=BANNED:2027-01-05+10-00-00", "action=getBalance", kKey.c_str(),
         "BANNED:2027-01-05 10-00-00"},
        {"forced ERROR_SQL", "sa_fault=ERROR_SQL@getPrices", "action=getPrices", kKey.c_str(), "ERROR_SQL"},
        {"forced TRY_AGAIN_LATER", "sa_fault=TRY_AGAIN_LATER@getNumber,getStatus", "action=getStatus&id=1",
         kKey.c_str(), "TRY_AGAIN_LATER"},
        {"forced STATUS_WAIT_RESEND", "sa_fault=STATUS_WAIT_RESEND@getStatus", "action=getStatus&id=1", kKey.c_str(),
         "STATUS_WAIT_RESEND"},
    };
    // A wrong answer lets the other rows run, but a refused control ends the test, since the rows
    // after it would run in the wrong state.
    for (const Case& c : cases) {
        if (c.control) {
            ASSERT_TRUE(sim.configure(c.control)) << c.name;
        }
        EXPECT_EQ(ask(sim, c.query, c.key).body, c.expected) << c.name;
        ASSERT_TRUE(sim.configure("sa_fault="));
    }

    // A count spoils only the first requests; other actions are left alone.
    ASSERT_TRUE(sim.configure("sa_fault=NO_NUMBERS@getNumber%232"));
    // "%23" is the encoded "#", so the control reads NO_NUMBERS@getNumber#2. This getBalance does
    // not use up the count: two rentals still fail after it and the third succeeds.
    EXPECT_EQ(ask(sim, "action=getBalance").body, "ACCESS_BALANCE:12.50");
    EXPECT_EQ(ask(sim, "action=getNumber&service=tg").body, "NO_NUMBERS");
    EXPECT_EQ(ask(sim, "action=getNumber&service=tg").body, "NO_NUMBERS");
    EXPECT_TRUE(ask(sim, "action=getNumber&service=tg").body.starts_with("ACCESS_NUMBER:"));

    ASSERT_TRUE(sim.configure("sa_fault=429:7@getStatus%231"));
    // The id is that of the rental made just above. The fault has a count of 1, so this request
    // gets status 429 with a wait of 7 seconds and the next one the activation's real state.
    const Answer limited = ask(sim, "action=getStatus&id=1000001");
    EXPECT_EQ(limited.status, 429);
    // The group after the 7 keeps "70" from matching, and its "$" allows for Retry-After being the
    // last header, where the cut has removed the line end.
    EXPECT_TRUE(std::regex_search(limited.headers, std::regex("\r\nRetry-After: 7(\r|$)"))) << limited.headers;
    EXPECT_EQ(ask(sim, "action=getStatus&id=1000001").body, "STATUS_WAIT_CODE");

    EXPECT_FALSE(sim.configure("sa_fault=NO_SUCH_WORD")) << "an unknown word is refused";
}

TEST(SimActivate, ALostAnswerStillRentsTheNumber) {
    SimProcess sim({"--code-delay-ms", "-1"});
    ASSERT_TRUE(sim.running());
    EXPECT_EQ(ask_json(sim, "action=getActiveActivations")["error"], "NO_ACTIVATIONS");
    ASSERT_TRUE(sim.configure("sa_fault=lost@getNumber%231"));
    // Uses raw_exchange rather than ask(), which turns an answer without a blank line into the
    // same empty Answer as no answer; here not one byte may arrive.
    const std::string raw = raw_exchange(
        sim.port(), raw_request("GET", "/stubs/handler_api.php?api_key=" + kKey + "&action=getNumber&service=tg"));
    EXPECT_EQ(raw, "") << "the connection closes without an answer";
    EXPECT_TRUE(sim.wait_for_log("[answer lost]"));
    // The rental was made and paid: it is in the list of active activations.
    const nlohmann::json list = ask_json(sim, "action=getActiveActivations");
    // Must hold before the list is indexed: the answer without activations, seen at the start of
    // this test, carries an error instead.
    ASSERT_EQ(list["status"], "success") << list.dump();
    ASSERT_EQ(list["activeActivations"].size(), 1u);
    EXPECT_TRUE(
        std::regex_match(list["activeActivations"][0]["phoneNumber"].get<std::string>(), std::regex("79\\d{9}")));
    // 12.50 - 0.18: the lost rental was charged once.
    EXPECT_EQ(ask(sim, "action=getBalance").body, "ACCESS_BALANCE:12.32");
}

TEST(SimActivate, OptionalActionsCanBeSwitchedOff) {
    SimProcess sim({"--code-delay-ms", "0"});
    ASSERT_TRUE(sim.running());
    const std::string id = rent(sim, "service=tg&country=0");
    ASSERT_FALSE(id.empty());
    // Asked before the switch is set, so the later BAD_ACTION comes from sa_off and not from an
    // activation without an SMS.
    EXPECT_TRUE(ask(sim, "action=getFullSms&id=" + id).body.starts_with("FULL_SMS:"));
    ASSERT_TRUE(sim.configure("sa_off=getActiveActivations,getFullSms"));
    EXPECT_EQ(ask(sim, "action=getActiveActivations").body, "BAD_ACTION");
    EXPECT_EQ(ask(sim, "action=getFullSms&id=" + id).body, "BAD_ACTION");
    EXPECT_EQ(ask_json(sim, "action=getOperators")["status"], "success") << "the others stay on";
    EXPECT_TRUE(ask(sim, "action=getStatus&id=" + id).body.starts_with("STATUS_OK:"));
    // Changes just the word; the list set by sa_off stays in force. An action the simulator does
    // not know gets the same word, so a client cannot tell the two apart.
    ASSERT_TRUE(sim.configure("sa_off_answer=WRONG_ACTION"));
    EXPECT_EQ(ask(sim, "action=getFullSms&id=" + id).body, "WRONG_ACTION");
    EXPECT_EQ(ask(sim, "action=noSuchAction").body, "WRONG_ACTION");
    // An empty list switches the actions on again, and the rental made at the start is still
    // active, hence "success" and not an error.
    ASSERT_TRUE(sim.configure("sa_off="));
    EXPECT_EQ(ask_json(sim, "action=getActiveActivations")["status"], "success");
    EXPECT_FALSE(sim.configure("sa_off=getBalance")) << "a required action cannot be switched off";
}

TEST(SimActivate, TheKeyNeverReachesTheLog) {
    const std::string key = "k3y-0f-th3-t3st";
    SimProcess sim({"--sa-key", key});
    ASSERT_TRUE(sim.running());
    EXPECT_EQ(ask(sim, "action=getBalance", key).body, "ACCESS_BALANCE:12.50");
    const std::string form = "api_key=" + key + "&action=getBalance";
    const std::string posted = raw_exchange(sim.port(), raw_request("POST", "/stubs/handler_api.php", form));
    EXPECT_NE(posted.find("\r\n\r\nACCESS_BALANCE:12.50"), std::string::npos) << "a form is read as a query";
    // The refused key begins with the real one, so the log lines of refused requests are searched
    // for it too.
    EXPECT_EQ(ask(sim, "action=getBalance", key + "x").body, "BAD_KEY");
    const std::vector<std::string> log = sim.settled_log();
    EXPECT_EQ(sim.count_log("GET /stubs/handler_api.php api_key=*** action=getBalance -> ACCESS_BALANCE:12.50"), 1u);
    EXPECT_EQ(sim.count_log("POST /stubs/handler_api.php api_key=*** action=getBalance -> ACCESS_BALANCE:12.50"), 1u);
    // Looks for the key's last four characters, so a line that shows just the tail of the key
    // fails as well.
    for (const std::string& line : log) EXPECT_EQ(line.find("t3st"), std::string::npos) << line;
}

TEST(SimActivate, CataloguesAreWellFormedJson) {
    SimProcess sim({"--code-delay-ms", "0"});
    ASSERT_TRUE(sim.running());
    const nlohmann::json countries = ask_json(sim, "action=getCountries");
    ASSERT_TRUE(countries.is_object()) << "getCountries";
    EXPECT_EQ(countries["187"]["eng"], "USA");
    EXPECT_EQ(countries["0"]["rus"], "Россия");
    EXPECT_EQ(countries["3"]["id"], 3);

    const nlohmann::json operators = ask_json(sim, "action=getOperators&country=2");
    ASSERT_TRUE(operators.is_object()) << "getOperators";
    // A list of plain strings makes a JSON array, so the order of the operators is compared too.
    EXPECT_EQ(operators["countryOperators"]["2"], nlohmann::json({"tele2", "beeline", "activ", "altel"}));
    EXPECT_EQ(ask_json(sim, "action=getOperators&country=999")["status"], "error");

    const nlohmann::json services = ask_json(sim, "action=getServicesList");
    ASSERT_TRUE(services.is_object()) << "getServicesList";
    std::vector<std::string> codes;
    for (const auto& s : services["services"]) codes.push_back(s["code"]);
    EXPECT_EQ(codes, (std::vector<std::string>{"tg", "wa", "go", "vk"}));

    // Every price and stock comes as a number; a rental takes one from the stock.
    const nlohmann::json prices = ask_json(sim, "action=getPrices");
    ASSERT_TRUE(prices.is_object()) << "getPrices";
    for (const auto& [country, offers] : prices.items())
        for (const auto& [service, offer] : offers.items()) {
            EXPECT_TRUE(offer["cost"].is_number()) << country << "/" << service;
            EXPECT_TRUE(offer["count"].is_number_integer()) << country << "/" << service;
        }
    EXPECT_DOUBLE_EQ(prices["3"]["tg"]["cost"].get<double>(), 0.35);
    const std::string id = rent(sim, "service=tg&country=3");
    ASSERT_FALSE(id.empty());
    // Filtered by service and country: one country is left at the top level, and its count is one
    // below that of the list read before the rental.
    const nlohmann::json after = ask_json(sim, "action=getPrices&service=tg&country=3");
    EXPECT_EQ(after.size(), 1u) << after.dump();
    EXPECT_EQ(after["3"]["tg"]["count"].get<int>(), prices["3"]["tg"]["count"].get<int>() - 1);

    const nlohmann::json active = ask_json(sim, "action=getActiveActivations");
    ASSERT_EQ(active["activeActivations"].size(), 1u) << active.dump();
    const nlohmann::json& a = active["activeActivations"][0];
    // Compares with a text, so the id has to come as a JSON string; a number would be unequal.
    EXPECT_EQ(a["activationId"], id);
    EXPECT_TRUE(std::regex_match(a["phoneNumber"].get<std::string>(), std::regex("861\\d{10}")));
    ASSERT_EQ(a["smsCode"].size(), 1u);
    const std::string text = a["smsText"][0];
    EXPECT_NE(text.find("验证码"), std::string::npos) << text;
    EXPECT_NE(text.find(a["smsCode"][0].get<std::string>()), std::string::npos) << text;
}

class SimActivateState : public quorvel::test::TempFolderTest {};

TEST_F(SimActivateState, ActivationsOutliveARestart) {
    const std::string state = (dir_ / "state").string();
    SimProcess sim({"--state-file", state, "--code-delay-ms", "0"});
    ASSERT_TRUE(sim.running());
    const std::string coded = rent(sim, "service=go&country=16");
    ASSERT_FALSE(coded.empty());
    // Holds the whole answer, prefix included, so that it can be compared as it is after the
    // restart.
    const std::string code = ask(sim, "action=getStatus&id=" + coded).body;
    ASSERT_TRUE(code.starts_with("STATUS_OK:")) << code;
    // Set after the first code was read and before the next two rentals, so one activation has its
    // code and the others have none.
    ASSERT_TRUE(sim.configure("code_delay_ms=-1"));
    const std::string waiting = rent(sim, "service=tg&country=0");
    const std::string cancelled = rent(sim, "service=wa&country=2");
    ASSERT_TRUE(sim.configure("sa_early_cancel_minutes=0"));
    ASSERT_EQ(ask(sim, "action=setStatus&status=8&id=" + cancelled).body, "ACCESS_CANCEL");

    ASSERT_TRUE(sim.restart());
    // Set again before the waiting activation is asked about: the start switch is 0, with which
    // its code would be there at once.
    ASSERT_TRUE(sim.configure("code_delay_ms=-1"));
    EXPECT_EQ(ask(sim, "action=getStatus&id=" + coded).body, code) << "the same code";
    // "STATUS_OK:" is 10 characters long, so substr(10) leaves the bare code.
    EXPECT_EQ(ask(sim, "action=getFullSms&id=" + coded).body,
              "FULL_SMS:G-" + code.substr(10) + " is your Google verification code.");
    EXPECT_EQ(ask(sim, "action=getStatus&id=" + waiting).body, "STATUS_WAIT_CODE");
    EXPECT_EQ(ask(sim, "action=getStatus&id=" + cancelled).body, "STATUS_CANCEL");
    EXPECT_EQ(ask(sim, "action=getBalance").body, "ACCESS_BALANCE:12.02") << "12.50 - 0.30 - 0.18";
    // The coded and the waiting activation; the cancelled one no longer counts as active.
    EXPECT_EQ(ask_json(sim, "action=getActiveActivations")["activeActivations"].size(), 2u);
    const std::string next = rent(sim, "service=tg&country=0");
    // Compared as numbers, since text order would put "999" after "1000". The cancelled activation
    // had the highest id, so this also shows that a cancel does not free its id.
    EXPECT_GT(std::stoll(next), std::stoll(cancelled)) << "ids are never given twice";
}
