// The status bar 状态条1 at the foot of the main window: four plain-text parts of fixed
// widths (状态条1_0 .. 状态条1_3) with the account's figures from the account poll, and, in the
// wide last part, what a number run is doing and what the code poll has to say.
#pragma once

#include <QWidget>
#include <array>
#include <string>

#include "client/account_poll.h"

class QLabel;

namespace quorvel {

class StatusBar : public QWidget {
public:
    static constexpr int kHeight = 20;

    explicit StatusBar(QWidget* parent = nullptr);

    // Part 0 until the next poll (the login that just succeeded). GBK.
    void set_account_text(std::string text);
    // A poll's figures, or a failed poll (the last known figures stay).
    void apply(const AccountPollResult& result);
    // What the number run is doing (GBK); empty when it has nothing to say.
    void set_progress(std::string text);
    // What the code poll has to say (GBK): a failed exchange, the end of its time.
    void set_poll_notice(std::string text);

    QString part_text(int part) const;

private:
    void render();

    AccountStatusBoard board_;
    std::string progress_;
    std::string poll_notice_;
    std::array<QLabel*, 4> parts_{};
};

}  // namespace quorvel
