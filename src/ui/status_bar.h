// The status bar 状态条1 at the foot of the main window: four plain-text parts of fixed
// widths (状态条1_0 .. 状态条1_3) with the account's figures from the account poll, and, in the
// wide last part, what a number run is doing and what the code poll has to say. A part whose
// text changes tells a screen reader so; announce() tells it what happened (a code arrived).
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <string>

#include "client/account_poll.h"
#include "text/shown_text.h"

class QLabel;

namespace quorvel {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 20;

    explicit StatusBar(QWidget* parent = nullptr);

    // Part 0 until the next poll (the login that just succeeded).
    void set_account_text(ShownText text);
    // A poll's figures, or a failed poll (the last known figures stay).
    void apply(const AccountPollResult& result);
    // What the number run is doing; empty when it has nothing to say.
    void set_progress(ShownText text);
    // What the code poll has to say: a failed exchange, the end of its time.
    void set_poll_notice(ShownText text);
    // Said to a screen reader at once; nothing changes on screen.
    void announce(const QString& text);

    QString part_text(int part) const;

protected:
    // The last part takes what a wider window adds.
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();

    AccountStatusBoard board_;
    ShownText progress_;
    ShownText poll_notice_;
    std::array<QLabel*, 4> parts_{};
};

}  // namespace quorvel
