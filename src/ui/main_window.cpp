#include "ui/main_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "client/catalogue.h"
#include "client/update_check.h"
#include "client/window_chrome.h"
#include "http/endpoints.h"
#include "settings/extended_settings.h"
#include "settings/settings_keys.h"
#include "text/text.h"
#include "ui/clipboard.h"
#include "ui/core_text.h"
#include "ui/gbk_qstring.h"
#include "ui/message_box.h"
#include "ui/notifier.h"
#include "ui/number_list_view.h"
#include "ui/project_selector.h"
#include "ui/rental_history.h"
#include "ui/settings_window.h"
#include "ui/sound_player.h"
#include "ui/status_bar.h"
#include "ui/text_room.h"
#include "ui/top_most.h"
#include "ui/web_page.h"
#include "ui/window_habits.h"
#include "ui/worker_pool.h"

namespace quorvel {

namespace {

// A screen reader meets a label of the menu row as the button it is, with its key.
class ClickLabelAccessible : public QAccessibleWidget {
public:
    explicit ClickLabelAccessible(ClickLabel* label) : QAccessibleWidget(label, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        auto* label = static_cast<ClickLabel*>(widget());
        if (t == QAccessible::Name && label->accessibleName().isEmpty()) return QString(label->text()).remove(u'&');
        if (t == QAccessible::Accelerator) return label->key_text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) static_cast<ClickLabel*>(widget())->activate();
    }
};

QAccessibleInterface* click_label_accessible(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String("quorvel::ClickLabel"))
        if (auto* label = qobject_cast<ClickLabel*>(object)) return new ClickLabelAccessible(label);
    return nullptr;
}

}  // namespace

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    static const bool installed = [] {
        QAccessible::installFactory(click_label_accessible);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::StrongFocus);
}

void ClickLabel::set_key(QChar key) {
    key_text_ = QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key.toUpper().unicode())))
                    .toString(QKeySequence::NativeText);
    setToolTip(QString(text()).remove(u'&') + QStringLiteral(" (") + key_text_ + QLatin1Char(')'));
    if (text().contains(u'&')) {
        setBuddy(this);  // the underlined letter, and Alt with it reaches this label (event())
    } else {
        auto* shortcut = new QShortcut(QKeySequence(key_text_, QKeySequence::NativeText), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            setFocus(Qt::ShortcutFocusReason);
            activate();
        });
    }
}

void ClickLabel::activate() { emit pressed(mapToGlobal(QPoint(0, height()))); }

bool ClickLabel::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        setFocus(Qt::ShortcutFocusReason);
        activate();
        return true;
    }
    return QLabel::event(event);
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit pressed(event->globalPosition().toPoint());
    QLabel::mousePressEvent(event);
}

void ClickLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: activate(); return;
    default: QLabel::keyPressEvent(event);
    }
}

void ClickLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = contentsRect();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

namespace {

// The design's window measures 803 x 326 with its frame, which leaves a client area of
// 797 x 301. The status bar docks at its bottom edge, below the number list and the code box.
constexpr int kClientWidth = 797;
constexpr int kClientHeight = 301;

template <typename Control>
Control* place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromUtf8(name));
    control->setGeometry(left, top, width, height);
    return control;
}

template <typename Label>
Label* label(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height) {
    auto* l = place(new Label(text, parent), name, left, top, width, height);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

Credentials credentials(const SessionState& session) {
    LoginTexts login = session.login();  // both texts of the same login
    return {std::move(login.user_name), std::move(login.token)};
}

}  // namespace

MainWindow::MainWindow(SessionState& session, WorkerPool& workers, SettingsFile settings, PasswordStore* store,
                       QWidget* parent)
    : QWidget(parent),
      session_(session),
      workers_(workers),
      settings_(std::move(settings)),
      store_(store),
      acquisition_(
          [this] {
              // Read afresh for every request: the person may pick another project meanwhile.
              AcquisitionView view;
              if (const auto row = 组合框1->selected_row()) {
                  view.project_selected = true;
                  view.project_id = session_.projects.id(*row);
                  view.send_sms_project = catalogue::is_send_sms_project(session_.projects.name(*row));
              }
              view.filter_on = 选择框2->isChecked();
              view.region = to_gbk(组合框2->currentText());
              view.operator_name = to_gbk(组合框3->currentText());
              return view;
          },
          [&session] { return credentials(session); }),
      history_(std::make_unique<RentalHistory>(rows_, settings_)) {
    connect(history_.get(), &RentalHistory::numbers_restored, this, [this](int rows) {
        if (rows > 0) start_poll_by_itself();
    });
    connect(history_.get(), &RentalHistory::numbers_restored, this, &MainWindow::numbers_restored);
    build_controls();
    restore_place(this, settings_, settings_keys::main_window_key());

    CodePoller::Options poll;
    poll.read_setting = verification_reader(settings_);
    poll.query = service_code_query([&session] { return credentials(session); });
    poll.now_ms = [this] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count() +
               poll_clock_skip_ms_.load();
    };
    // Never waits for this thread: the destructor joins the worker.
    poll.on_ended = [this] {
        QMetaObject::invokeMethod(
            this, [this] { poll_worker_ended(); }, Qt::QueuedConnection);
    };
    poll.on_code_arrived = [this](RowId id) {
        QMetaObject::invokeMethod(
            this, [this, id] { code_arrived(id); }, Qt::QueuedConnection);
    };
    poll.on_notice = [this](const ShownText& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { 状态条1->set_poll_notice(text); }, Qt::QueuedConnection);
    };
    poll.on_login_expired = [this] {
        QMetaObject::invokeMethod(
            this, [this] { login_expired(ExpiredBy::code_poll); }, Qt::QueuedConnection);
    };
    poller_ = std::make_unique<CodePoller>(poll_port_, std::move(poll));
    set_code_alert_outputs(std::make_unique<Notifier>(), make_sound_player());

    account_poller_ = std::make_unique<AccountPoller>(
        [&session](const std::atomic<bool>* stop) { return account_poll(session, stop); },
        [this](std::optional<AccountPollResult> status) {
            QMetaObject::invokeMethod(
                this, [this, status = std::move(status)] { show_account_status(status); }, Qt::QueuedConnection);
        });

    session_.client_version = "3.9";
    settings_.create_default_file();  // an existing file is left as it is
    setWindowTitle(tr("Quorvel客户端V%1").arg(from_gbk(session_.client_version)));

    时钟1->setInterval(3000);
    时钟1->start();

    // No message at creation, whatever the answer.
    组合框1->load(endpoints::catalogue_body(credentials(session_)), catalogue::Load::creation);
    fill_filter_selectors();
}

void MainWindow::set_code_alert_outputs(std::unique_ptr<Notifier> notifier, std::unique_ptr<SoundPlayer> sound) {
    notifier_ = std::move(notifier);
    sound_ = std::move(sound);
    if (notifier_)
        connect(notifier_.get(), &Notifier::copy_requested, this,
                [this](const QString& text, const QList<quint64>& rows) {
                    QGuiApplication::clipboard()->setText(text);
                    // Codes copied from the notice: seen, as a copy by the menu or on arrival is.
                    for (quint64 id : rows) rows_.mark_seen(id);
                });
}

MainWindow::~MainWindow() {
    // A poll in flight reads and writes the session; end it before the session can go.
    account_poller_.reset();
    delete settings_window_.data();
    // The worker reads and writes only rows_ and posts to this object, which is still whole
    // here; events it posted meanwhile are dropped with the object.
    poller_.reset();
    // Writes what it was handed, then ends.
    poll_port_.set_recorder(nullptr);
    history_.reset();
    // The list's model detaches from rows_ before the store goes.
    delete 超级列表框1;
    超级列表框1 = nullptr;
}

void MainWindow::build_controls() {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Quorvel客户端 V3.6"));
    setFixedSize(kClientWidth, kClientHeight);

    标签1 = label<ClickLabel>(this, "标签1", tr("账号"), 8, 2, 32, 24);
    标签2 = label<ClickLabel>(this, "标签2", tr("设置"), 56, 2, 32, 24);
    标签3 = label<ClickLabel>(this, "标签3", tr("检测更新"), 109, 2, 56, 24);
    // In the free space between 检测更新 and 顶置.
    历史 = label<ClickLabel>(this, "历史", tr("历史"), 168, 2, 32, 24);
    for (QLabel* link : {标签1, 标签2, 标签3, 历史}) link->setCursor(Qt::PointingHandCursor);
    // Alt with the key presses the item; F10 reaches the row, as a menu bar.
    标签1->set_key(u'A');
    标签2->set_key(u'S');
    标签3->set_key(u'U');
    历史->set_key(u'H');
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this,
            [this] { 标签1->setFocus(Qt::ShortcutFocusReason); });
    选择框1 = place(new QCheckBox(tr("顶置"), this), "选择框1", 206, 8, 48, 16);
    标签6 = label<QLabel>(this, "标签6", tr("Quorvel独立站系统全新上线,需要赚钱的朋友强烈推荐"), 288, 6, 288, 16);
    标签10 = label<QLabel>(this, "标签10", tr("检测接收和发送状态↓↓↓"), 624, 6, 165, 16);

    标签4 = label<QLabel>(this, "标签4", tr("项目:"), 8, 32, 40, 24);
    组合框1 = place(new ProjectSelector(session_, workers_, this), "组合框1", 48, 33, 144, 20);
    connect(组合框1, &ProjectSelector::catalogue_applied, this, [this](int projects) {
        if (projects > 0) keep_picked_project();
        emit catalogue_applied(projects);
    });
    connect(组合框1, &ProjectSelector::load_ended, this, [this](catalogue::Load load) {
        if (load == catalogue::Load::refresh) 按钮4->setEnabled(true);
        if (load == catalogue::Load::search) 按钮1->setEnabled(true);
    });
    按钮4 = place(new QPushButton(tr("刷新"), this), "按钮4", 195, 29, 40, 25);
    编辑框1 = place(new QLineEdit(this), "编辑框1", 240, 33, 72, 20);
    按钮1 = place(new QPushButton(tr("搜索"), this), "按钮1", 320, 30, 56, 25);
    选择框2 = place(new QCheckBox(tr("筛选归属地"), this), "选择框2", 392, 36, 88, 16);
    标签5 = label<QLabel>(this, "标签5", tr("获取数量:"), 496, 35, 64, 16);
    编辑框2 = place(new QLineEdit(QStringLiteral("1"), this), "编辑框2", 560, 32, 56, 20);
    按钮2 = place(new QPushButton(tr("获取号码"), this), "按钮2", 624, 28, 80, 25);
    按钮3 = place(new QPushButton(tr("获取验证码"), this), "按钮3", 711, 28, 80, 25);

    // Second control row; the number list covers it in the ordinary layout.
    标签7 = label<QLabel>(this, "标签7", tr("地区:"), 8, 64, 32, 24);
    组合框2 = place(new QComboBox(this), "组合框2", 49, 68, 96, 20);
    标签8 = label<QLabel>(this, "标签8", tr("服务商"), 184, 64, 40, 24);
    组合框3 = place(new QComboBox(this), "组合框3", 240, 68, 96, 20);
    标签9 = label<QLabel>(this, "标签9", tr("发送内容:"), 360, 64, 56, 24);
    编辑框5 = place(new QLineEdit(this), "编辑框5", 424, 64, 128, 24);
    按钮5 = place(new QPushButton(tr("发送"), this), "按钮5", 560, 64, 56, 24);
    for (QWidget* send_sms_row : std::initializer_list<QWidget*>{标签9, 编辑框5, 按钮5}) send_sms_row->hide();

    编辑框3 = place(new QLineEdit(this), "编辑框3", 624, 63, 168, 24);

    const filters::ListPlace ordinary = filters::list_place(false);
    超级列表框1 = place(new NumberListView(
                            rows_, workers_, [this] { return credentials(session_); }, settings_, this),
                        "超级列表框1", 8, ordinary.top, 608, ordinary.height);
    connect(超级列表框1, &NumberListView::rows_rendered, this, &MainWindow::rows_rendered);
    connect(超级列表框1, &NumberListView::row_blacklisted, history_.get(), &RentalHistory::blacklisted);
    connect(超级列表框1, &NumberListView::row_removed, history_.get(), &RentalHistory::removed);
    connect(超级列表框1, &NumberListView::login_expired, this, [this] { login_expired(ExpiredBy::press); });
    超级列表框1->raise();

    编辑框4 = place(new QPlainTextEdit(this), "编辑框4", 624, 88, 168, 192);
    超级列表框1->set_detail_boxes(编辑框3, 编辑框4, [this] { return price_text_; });

    状态条1 =
        place(new StatusBar(this), "状态条1", 0, kClientHeight - StatusBar::kHeight, kClientWidth, StatusBar::kHeight);
    状态条1->raise();

    // For a screen reader: captions name their boxes; the other controls are named here.
    标签4->setBuddy(组合框1);
    标签5->setBuddy(编辑框2);
    标签7->setBuddy(组合框2);
    标签8->setBuddy(组合框3);
    标签9->setBuddy(编辑框5);
    编辑框1->setAccessibleName(tr("搜索关键字"));
    编辑框1->setAccessibleDescription(tr("最多6个字节,按回车搜索"));
    编辑框2->setAccessibleDescription(tr("按回车获取号码"));
    编辑框5->setAccessibleDescription(tr("按Ctrl+回车发送"));
    编辑框3->setAccessibleName(tr("单价或号码"));
    编辑框4->setAccessibleName(tr("验证码和短信"));
    编辑框4->setTabChangesFocus(true);  // Tab leaves it, never a trap for the keyboard
    超级列表框1->setAccessibleName(tr("号码列表"));
    超级列表框1->setAccessibleDescription(tr("菜单键打开取号菜单:复制、加入黑名单"));
    // Under the list in the ordinary layout: Tab passes them by until the list is lowered.
    for (QWidget* covered : std::initializer_list<QWidget*>{组合框2, 组合框3}) covered->setFocusPolicy(Qt::NoFocus);

    // A translation that needs more room widens its control and the window; the list reaches
    // the column of the boxes beside it, and the status bar the window's width.
    make_room(this);
    超级列表框1->resize(编辑框3->x() - 8 - 超级列表框1->x(), 超级列表框1->height());
    超级列表框1->fit_columns();
    状态条1->setGeometry(0, height() - StatusBar::kHeight, width(), StatusBar::kHeight);
    // The design size is the least; larger, lay_out() gives the room to the list.
    design_size_ = size();
    setMinimumSize(design_size_);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    for (QWidget* c : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!c->isWindow() && c != 超级列表框1 && c != 状态条1 && c->x() >= 编辑框3->x())
            right_column_.emplace_back(c, c->pos());
    list_width_ = 超级列表框1->width();
    detail_height_ = 编辑框4->height();

    时钟1 = new QTimer(this);
    时钟1->setObjectName(QStringLiteral("时钟1"));
    connect(时钟1, &QTimer::timeout, this, &MainWindow::clock_tick);

    账号 = new QMenu(tr("账号"), this);
    账号->setObjectName(QStringLiteral("账号"));
    for (const AccountMenuItem& item : account_menu_items()) {
        const int action = static_cast<int>(item.action);
        connect(账号->addAction(shown_core(item.text)), &QAction::triggered, this,
                [this, action] { account_menu_chosen(action); });
    }
    // popup, not exec: the window thread keeps its one event loop. Below its label, as a
    // menu bar's menu, never over it.
    connect(标签1, &ClickLabel::pressed, this, [this] { 账号->popup(标签1->mapToGlobal(QPoint(0, 标签1->height()))); });
    connect(标签2, &ClickLabel::pressed, this, &MainWindow::open_settings);
    connect(标签3, &ClickLabel::pressed, this, &MainWindow::check_for_update);
    connect(历史, &ClickLabel::pressed, this, [this] { history_->open_window(this); });
    connect(选择框1, &QCheckBox::clicked, this, &MainWindow::always_on_top_clicked);
    // Repaired when the person has finished with it (leaving it, Enter, or 按钮2), not at
    // every keystroke: "-3" or "10" can then be typed as they are.
    connect(编辑框2, &QLineEdit::editingFinished, this, &MainWindow::repair_count);
    connect(编辑框1, &QLineEdit::returnPressed, this, [this] {
        if (按钮1->isEnabled()) search_catalogue();
    });
    // Enter in the count rents as 按钮2 does; a run under way goes on.
    connect(编辑框2, &QLineEdit::returnPressed, this, [this] {
        if (按钮2->isEnabled() && !acquisition_.running()) acquire_clicked();
    });
    // Ctrl+Enter sends as 按钮5 does; a plain Enter only ends the line.
    for (const QKeyCombination key : {Qt::ControlModifier | Qt::Key_Return, Qt::ControlModifier | Qt::Key_Enter}) {
        auto* send = new QShortcut(QKeySequence(key), 编辑框5);
        send->setContext(Qt::WidgetShortcut);
        connect(send, &QShortcut::activated, this, [this] {
            if (按钮5->isEnabled()) send_sms_clicked();
        });
    }

    connect(按钮4, &QPushButton::clicked, this, &MainWindow::refresh_catalogue);
    connect(按钮1, &QPushButton::clicked, this, &MainWindow::search_catalogue);
    // activated: only a person's choice; the program's own selection of item 0 runs nothing.
    connect(组合框1, &QComboBox::activated, this, &MainWindow::project_activated);
    connect(选择框2, &QCheckBox::clicked, this, &MainWindow::filter_clicked);
    connect(组合框2, &QComboBox::activated, this, &MainWindow::show_price);
    connect(组合框3, &QComboBox::activated, this, &MainWindow::show_price);

    acquisition_timer_ = new QTimer(this);
    acquisition_timer_->setObjectName(QStringLiteral("acquisition_timer"));
    acquisition_timer_->setSingleShot(true);
    // A coarse timer may fire up to 5% early: the service would be asked again sooner than a second.
    acquisition_timer_->setTimerType(Qt::PreciseTimer);
    connect(acquisition_timer_, &QTimer::timeout, this, [this] {
        carry_out(acquisition_.on_timer());
        show_acquisition_state();
    });
    connect(按钮2, &QPushButton::clicked, this, &MainWindow::acquire_clicked);
    connect(按钮3, &QPushButton::clicked, this, &MainWindow::poll_clicked);
    connect(按钮5, &QPushButton::clicked, this, &MainWindow::send_sms_clicked);
}

void MainWindow::fill_filter_selectors() {
    组合框2->clear();
    for (const std::string& region : filters::regions()) 组合框2->addItem(from_gbk(region));
    组合框2->setCurrentIndex(0);
    组合框3->clear();
    for (const std::string& name : filters::operators()) 组合框3->addItem(from_gbk(name));
    组合框3->setCurrentIndex(0);
}

void MainWindow::set_account_text(const QString& text) { 状态条1->set_account_text(ShownText(to_gbk(text))); }

QString MainWindow::status_part_text(int part) const { return 状态条1->part_text(part); }

int MainWindow::apply_catalogue_answer(std::string answer) { return 组合框1->apply_answer(std::move(answer)); }

std::chrono::nanoseconds MainWindow::last_catalogue_fill_time() const { return 组合框1->last_fill_time(); }

void MainWindow::refresh_catalogue() {
    按钮4->setEnabled(false);
    组合框1->load(endpoints::catalogue_body(credentials(session_)), catalogue::Load::refresh);
}

void MainWindow::search_catalogue() {
    const std::string keyword = to_gbk(编辑框1->text());
    if (const ShownText refusal = catalogue::keyword_refusal(keyword); !refusal.empty()) {
        message_box::show(shown(refusal));
        return;
    }
    按钮1->setEnabled(false);
    // The boxes show the price while the person looks for a project, not a row.
    超级列表框1->clearSelection();
    组合框1->load(endpoints::search_body(credentials(session_), keyword), catalogue::Load::search);
}

void MainWindow::project_activated(int index) {
    if (const auto row = 组合框1->selected_row()) picked_project_ = session_.projects.id(*row);
    std::optional<filters::KeptFilter> kept;
    if (load_extended_settings(settings_).keep_filter)
        kept = filters::KeptFilter{to_gbk(组合框2->currentText()), to_gbk(组合框3->currentText())};
    render(filters::select_project(session_, index, kept));
}

void MainWindow::keep_picked_project() {
    // Until the person picks a project, the window shows none of its own (no price, its layout).
    if (picked_project_.empty()) return;
    // The project they picked stays selected where the new catalogue has it; otherwise the
    // first one is, as picked: its price and layout, never the price of another.
    const ProjectTable& projects = session_.projects;
    for (std::size_t row = 0; row < projects.size(); ++row) {
        if (projects.id(row) == picked_project_) {
            组合框1->setCurrentIndex(static_cast<int>(row));
            return;
        }
    }
    project_activated(组合框1->currentIndex());
}

void MainWindow::filter_clicked() { render(filters::toggle_filter(session_, 组合框1->currentIndex())); }

void MainWindow::show_price() {
    const filters::PriceAnswer answer = filters::show_price(
        session_, 组合框1->currentIndex(), to_gbk(组合框2->currentText()), to_gbk(组合框3->currentText()));
    if (!answer.refusal.empty()) {
        message_box::show(shown(answer.refusal));
        return;
    }
    show_price_text(shown(answer.price_text));
}

void MainWindow::show_price_text(const QString& price) {
    price_text_ = price;
    组合框1->setToolTip(price);
    超级列表框1->clearSelection();
    编辑框3->setText(price);
}

void MainWindow::render(const filters::View& view) {
    选择框2->setChecked(view.lowered);
    lay_out();
    for (QWidget* covered : std::initializer_list<QWidget*>{组合框2, 组合框3})
        covered->setFocusPolicy(view.lowered ? Qt::WheelFocus : Qt::NoFocus);
    if (view.send_sms_row_visible) {
        for (QWidget* w : std::initializer_list<QWidget*>{标签9, 编辑框5, 按钮5})
            w->setVisible(*view.send_sms_row_visible);
    }
    if (view.price_text) show_price_text(shown(*view.price_text));
}

// ---- account poll and the chrome -----------------------------------------------------------

void MainWindow::clock_tick() { account_poller_->start(); }

void MainWindow::show_account_status(const std::optional<AccountPollResult>& result) {
    if (!result) return;
    状态条1->apply(*result);
    emit account_polled();
    // The login ran out while the person was idle: offered as after a press.
    if (result->login_expired) login_expired(ExpiredBy::status_poll);
}

void MainWindow::lay_out() {
    if (design_size_.isEmpty()) return;
    const int dx = std::max(0, width() - design_size_.width());
    const int dy = std::max(0, height() - design_size_.height());
    for (const auto& [control, at] : right_column_)
        if (control) control->move(at.x() + dx, at.y());
    // The 验证码 column takes the room; a width the person gave it is kept.
    超级列表框1->setColumnWidth(kCodeColumn, std::max(0, 超级列表框1->columnWidth(kCodeColumn) + dx - laid_out_dx_));
    laid_out_dx_ = dx;
    编辑框4->resize(编辑框4->width(), detail_height_ + dy);
    const filters::ListPlace list = filters::list_place(选择框2->isChecked());
    超级列表框1->setGeometry(超级列表框1->x(), list.top, list_width_ + dx, list.height + dy);
    状态条1->setGeometry(0, height() - StatusBar::kHeight, width(), StatusBar::kHeight);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    lay_out();
}

void MainWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window is hidden by the window system (a spontaneous event) and keeps
    // working; a closed one stops, and comes back where the person left it.
    if (event->spontaneous()) return;
    keep_place(this, settings_, settings_keys::main_window_key());
    时钟1->stop();
    if (poller_->active()) poll_clicked();  // as the stop press does: 按钮2 comes back
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shutting_down_) 时钟1->start();
}

void MainWindow::stop_account_poll() {
    shutting_down_ = true;
    account_poller_->stop();
    时钟1->stop();
}

void MainWindow::account_menu_chosen(int action) {
    const auto chosen = static_cast<AccountMenuAction>(action);
    switch (chosen) {
    case AccountMenuAction::open_registration_page:
    case AccountMenuAction::open_top_up_page:
    case AccountMenuAction::open_site: open_url(from_gbk(account_menu_page(chosen))); break;
    case AccountMenuAction::open_login: emit login_requested(); break;
    case AccountMenuAction::quit:
        if (message_box::ask_yes_no(shown_core(quit_question()))) emit quit_requested();
        break;
    }
}

void MainWindow::open_settings() {
    if (settings_window_) {
        settings_window_->showNormal();
        settings_window_->raise();
        settings_window_->activateWindow();
        // Opening releases a top-most main window; so does showing the open one again.
        set_top_most(this, false);
    } else {
        // A window of its own (no parent), deleted when closed; it releases this window's
        // top-most state. "顶置" keeps its tick and always_on_top its value.
        settings_window_ = new SettingsWindow(this, settings_, store_);
        show_over(settings_window_, this);
    }
}

void MainWindow::check_for_update() {
    if (update_running_) return;  // one check at a time; its answer is on the way
    update_running_ = true;
    workers_.run<UpdateDecision>(
        this, [version = session_.client_version, stop = workers_.stop_flag()] { return check_update(version, stop); },
        [this](UpdateDecision decision) {
            message_box::show(shown(decision.message));
            if (!decision.notice.empty()) message_box::show(shown(decision.notice));
            // The program ends only once the download page was really opened; otherwise the
            // person gets the address to copy and the client keeps running.
            const auto opened = [this, decision](bool ok) {
                update_running_ = false;
                if (decision.open_link && !ok) message_box::show(shown(page_not_opened_notice(decision.link)));
                emit update_checked();
                if (ok && decision.end_program) emit quit_requested();
            };
            if (decision.open_link)
                open_url_checked(from_gbk(decision.link), this, opened);
            else
                opened(false);
        });
}

void MainWindow::always_on_top_clicked() {
    session_.always_on_top = session_.always_on_top == 1 ? 0 : 1;
    const bool on = session_.always_on_top == 1;
    选择框1->setChecked(on);
    set_top_most(this, on);
}

void MainWindow::repair_count() {
    if (const auto replacement = count_box_replacement(to_gbk(编辑框2->text())))
        编辑框2->setText(from_gbk(*replacement));
}

// ---- number acquisition ------------------------------------------------------------------

void MainWindow::acquire_clicked() {
    // While a run goes the button reads "停止获取": a press ends the run.
    if (acquisition_.running()) {
        carry_out(acquisition_.stop());
        show_acquisition_state();
        return;
    }
    repair_count();
    // A poll the person started stops, as its idle caption says; one that runs by itself goes
    // on through the run, whatever the run brings.
    if (!poll_by_itself_) poller_->stop();
    show_poll_state();
    carry_out(acquisition_.start(to_gbk(编辑框2->text())));
    show_acquisition_state();
}

void MainWindow::carry_out(const std::vector<AcquisitionStep>& steps) {
    for (const AcquisitionStep& step : steps) {
        switch (step.kind) {
        case AcquisitionStep::Kind::remove_finished: 超级列表框1->remove_finished_rows(); break;
        case AcquisitionStep::Kind::request: {
            const std::uint64_t id = step.request_id;
            workers_.run<std::string>(
                this,
                // A proxy that failed is told and ends the run, as a refusal of the service does.
                [body = step.body, stop = workers_.stop_flag()] {
                    return endpoints::text_or_proxy_failure(endpoints::request_number(body, stop));
                },
                [this, id](std::string answer) {
                    carry_out(acquisition_.on_answer(id, answer));
                    show_acquisition_state();
                });
            break;
        }
        case AcquisitionStep::Kind::append_row:
            history_->rented(rows_.append(step.row), step.row, session_, 组合框1->selected_row());
            // Asked at once, while the run goes on; a running poll takes the row in.
            start_poll_by_itself();
            break;
        case AcquisitionStep::Kind::message:
            if (endpoints::login_expired(step.text.gbk()))
                login_expired(ExpiredBy::press);
            else
                message_box::show(shown(step.text));
            break;
        case AcquisitionStep::Kind::wait: acquisition_timer_->start(step.wait_ms); break;
        case AcquisitionStep::Kind::finished:
            acquisition_timer_->stop();
            show_acquisition_state();
            emit acquisition_finished();
            break;
        }
    }
}

// ---- code poll -----------------------------------------------------------------------------

bool MainWindow::code_poll_active() const { return poller_ && poller_->active(); }

void MainWindow::skip_poll_time(std::chrono::milliseconds by) { poll_clock_skip_ms_ += by.count(); }

void MainWindow::poll_clicked() {
    login_expiry_told_ = false;
    resume_poll_ = false;
    if (poller_->toggle()) {
        poll_by_itself_ = false;
        acquisition_.code_poll_started();
    } else {
        // A stop press ends the poll at once for the person: 按钮2 comes back, and a number
        // acquisition under way requests no further number.
        carry_out(acquisition_.code_poll_ended());
    }
    show_poll_state();
    show_acquisition_state();
}

void MainWindow::start_poll_by_itself(bool whatever_the_choice) {
    if (poller_->active() || !isVisible()) return;
    if (!whatever_the_choice && !load_extended_settings(settings_).poll_after_rental) return;
    // Not counted as a press: its end does not stop a rental run under way.
    if (poller_->toggle(CodePoller::Start::by_itself)) poll_by_itself_ = true;
    show_poll_state();
    show_acquisition_state();
}

void MainWindow::login_expired(ExpiredBy by) {
    // The poll's further rows, the status poll's next ticks and a second request in flight
    // say the same: told once.
    // The code poll met it (perhaps on its last row) or runs: it goes on after the login,
    // also when another exchange told the expiry first.
    if (by == ExpiredBy::code_poll || poller_->active()) {
        resume_poll_ = true;
        resume_poll_by_itself_ = poll_by_itself_;
    }
    // Asking on with a login the service refuses gains nothing.
    if (poller_->active()) {
        poller_->stop();
        carry_out(acquisition_.code_poll_ended());
        show_poll_state();
        show_acquisition_state();
    }
    if (asking_for_login_ || (by != ExpiredBy::press && login_expiry_told_)) return;
    login_expiry_told_ = true;
    asking_for_login_ = true;
    const bool again = message_box::ask_yes_no(tr("登录已失效,是否重新登陆?"));
    asking_for_login_ = false;
    if (again) emit login_renewal_requested(from_gbk(session_.user_name()));
}

void MainWindow::resume_after_login() {
    login_expiry_told_ = false;
    if (!resume_poll_) return;
    resume_poll_ = false;
    if (resume_poll_by_itself_) {
        start_poll_by_itself(true);
    } else if (!poller_->active()) {
        poll_clicked();
    }
}

void MainWindow::poll_worker_ended() {
    // A worker that was stopped before a new press may end after that press; only the end
    // of the latest run counts.
    if (!poller_->active()) carry_out(acquisition_.code_poll_ended());
    show_poll_state();
    show_acquisition_state();
    emit code_poll_ended();
}

void MainWindow::show_poll_state() {
    按钮3->setText(shown_core(poller_->active() ? poll_running_caption() : poll_idle_caption()));
}

void MainWindow::show_acquisition_state() {
    // A run can be stopped from its own button; while the code poll runs, no run starts.
    按钮2->setText(shown(acquisition_.button_caption()));
    按钮2->setEnabled(acquisition_.running() || !poller_->active() || poll_by_itself_);
    状态条1->set_progress(acquisition_.progress_text());
}

// ---- codes arriving, 按钮5 -------------------------------------------------------------------

void MainWindow::code_arrived(RowId id) {
    // As the row is now: gone or changed since the worker wrote it, there is nothing to tell.
    const auto row = rows_.find(id);
    if (!row || row->cells[kStateColumn] != state_received()) return;
    const ExtendedSettings extended = load_extended_settings(settings_);
    const ClickSettings settings = 超级列表框1->click_settings();
    const RowClick click =
        click_row(row->cells[kNumberColumn], row->cells[kCodeColumn], row->cells[kStateColumn], settings);
    if (extended.copy_on_arrival) {
        for (const std::string& text : click.clipboard) put_on_clipboard(text);
        if (settings.copy_code && !click.code.empty()) rows_.mark_seen(id);  // the code is on the clipboard
    }
    const CodeNotice notice = alerts_.add(
        {id, project_title(session_.projects, row->cells[kProjectColumn]), row->cells[kNumberColumn], click.code,
         click.clipboard.empty() ? std::string() : click.clipboard.back(), settings.copy_code && !click.code.empty(),
         row->cells[kCodeColumn]},
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    状态条1->announce(click.code.empty()
                          ? tr("号码%1收到短信,没有找到验证码").arg(from_gbk(row->cells[kNumberColumn]))
                          : tr("号码%1收到验证码:%2").arg(from_gbk(row->cells[kNumberColumn]), from_gbk(click.code)));
    if (extended.notify && notifier_) notifier_->show(notice);
    if (extended.sound && notice.first && sound_) sound_->play(from_gbk(extended.sound_file));
    emit code_alerted(id);
}

void MainWindow::send_sms_clicked() {
    const auto row = 超级列表框1->selected_row();
    const std::string message = to_gbk(编辑框5->text());
    if (const std::string refusal = sms_refusal(row.has_value(), message); !refusal.empty()) {
        message_box::show(shown_core(refusal));
        return;
    }
    按钮5->setEnabled(false);
    workers_.run<ServiceAnswer>(
        this,
        [c = credentials(session_), number = row->cells[kNumberColumn], project = row->cells[kProjectColumn], message,
         stop = workers_.stop_flag()] { return endpoints::send_sms(c, number, project, message, stop); },
        [this](ServiceAnswer answer) {
            按钮5->setEnabled(true);
            if (answer.reached() && endpoints::login_expired(answer.text))
                login_expired(ExpiredBy::press);
            else
                message_box::show(shown(endpoints::shown_answer(answer)));
        });
}

// ---- history ---------------------------------------------------------------------------------

void MainWindow::keep_history(const std::string& database_path) {
    history_->keep(database_path);
    poll_port_.set_recorder(history_->recorder());
}

HistoryRecorder* MainWindow::history_recorder() const { return history_->recorder(); }

HistoryWindow* MainWindow::history_window() const { return history_->window(); }

void MainWindow::restore_numbers() { history_->restore(session_.user_name()); }

}  // namespace quorvel
