// The stand-in's second protocol: the SMS-Activate "handler_api" (GET or POST
// /stubs/handler_api.php?api_key=KEY&action=...), plain words and JSON, always UTF-8. One account
// (one key); services, countries, operators, prices and stock are built in.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text.h"

namespace sim {

struct Reply;
struct SavedState;

// A forced answer: "WORD[:ARG][@ACTION,ACTION...][#COUNT]", e.g. "NO_NUMBERS@getNumber#2".
struct ActivateFault {
    std::string word;                  // an error word, STATUS_WAIT_RESEND, "429" or "lost"
    std::string arg;                   // after the word (BANNED's time, 429's seconds, ...)
    std::vector<std::string> actions;  // empty: every action
    long long remaining = -1;          // -1: no end
};

struct ActivateSettings {
    std::string key = "quorvel-demo-key";
    long long balance_cents = 1250;
    double early_cancel_minutes = 2;  // a cancel within these first minutes is refused
    std::vector<std::string> off;     // optional actions answered as unknown
    std::string off_answer = "BAD_ACTION";
    std::vector<ActivateFault> faults;
};

// Applies one "sa_..." setting; empty text on success.
std::string apply_activate_setting(ActivateSettings& settings, std::string_view key, std::string_view value);

// How an SMS's arrival is timed: the code delay settings of the stand-in.
struct CodeDelay {
    long long fixed_ms = 5000;   // -1: never
    long long lo = -1, hi = -1;  // a delay of its own per activation, when lo >= 0
};

// Called under the service's lock.
class Activate {
public:
    explicit Activate(std::uint64_t seed) : random_(seed) {}
    Reply handle(const Form& fields, ActivateSettings& settings, const CodeDelay& delay);
    // The balance is the setting's again (after sa_balance).
    void reset_spent() { spent_cents_ = 0; }
    // Whether an activation or the balance changed since the last call.
    bool take_changed() { return std::exchange(changed_, false); }
    void save(SavedState& state) const;
    // False when a saved activation names a service or country the stand-in does not have.
    bool load(const SavedState& state);

private:
    struct Activation {
        std::string service, country, op, phone;
        long long cost_cents = 0;
        std::chrono::steady_clock::time_point rented_at, waiting_since;
        std::chrono::system_clock::time_point rented_wall;
        long long own_delay_ms = -2;  // -2: the fixed delay of the moment
        std::vector<std::string> codes, texts;
        int last_status = 0;  // the last setStatus accepted (1 or 3), 0 before any
        bool wants_another = false;
        enum class End { open, done, cancelled } end = End::open;
    };

    Reply get_number(const Form& f, const ActivateSettings& s, const CodeDelay& delay);
    Reply get_status(const Form& f, const CodeDelay& delay);
    Reply set_status(const Form& f, const ActivateSettings& s, const CodeDelay& delay);
    Reply full_sms(const Form& f, const CodeDelay& delay);
    Reply active_activations(const CodeDelay& delay);
    Activation* find(const Form& f);
    void arrive(Activation& a, const CodeDelay& delay);
    std::string new_phone(std::string_view country);

    std::mt19937_64 random_;
    std::map<long long, Activation> activations_;
    std::map<std::string, long long> taken_;  // "service/country" -> numbers rented and not given back
    long long next_id_ = 1000001;
    long long spent_cents_ = 0;
    bool changed_ = false;
};

}  // namespace sim
