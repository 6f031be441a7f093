/*
 * Builds the client's working window and turns its clicks into calls on the catalogue and filters
 * functions. The constructor creates and wires the widgets, starts the timer, requests the project
 * catalogue and fills the region and operator selectors. Catalogue requests run in the background;
 * their answers go through apply_catalogue_answer, which updates the shared session and refills
 * the project selector. A project choice or filter click passes the session to a filters function
 * and the returned View to render.
 */
#include "client/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>

#include "app/ui_support_window.h"
#include "client/catalogue.h"
#include "http/endpoints.h"

namespace quorvel {

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit pressed(event->globalPosition().toPoint());
    QLabel::mousePressEvent(event);
}

namespace {

// The design's window measures 803 x 326 with its frame, which leaves a client area of
// 797 x 301. The status bar docks at its bottom edge, below the number list and the code box.
constexpr int kClientWidth = 797;
constexpr int kClientHeight = 301;
// The bar's top is 301 - 20 = 281, just below the code box, which ends at 88 + 192 = 280.
constexpr int kStatusBarHeight = 20;

// Returns the same pointer, so a control can be created, named and positioned in one expression.
// The name is read as UTF-8, which the Chinese design names need.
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

Credentials credentials(const SessionState& session) { return {session.user_name(), session.token()}; }

}  // namespace

// build_controls must come first: it creates the timer started below and the selectors filled at
// the end.
MainWindow::MainWindow(SessionState& session, QWidget* parent, SettingsFile settings)
    : QWidget(parent), session_(session), settings_(std::move(settings)) {
    build_controls();

    // Set before the title, which is built from it and replaces the one given in build_controls.
    session_.client_version = "3.9";
    settings_.create_default_file();  // an existing file is left as it is
    setWindowTitle(QStringLiteral("Quorvel客户端V") + from_gbk(session_.client_version));

    时钟1->setInterval(3000);
    时钟1->start();

    // No message at creation, whatever the answer.
    load_catalogue(endpoints::catalogue_body(credentials(session_)), nullptr);
    fill_filter_selectors();
}

MainWindow::~MainWindow() = default;

// Positions are absolute, so the window's size is fixed. Where widgets overlap, stacking order
// decides what is seen, hence the raise calls.
void MainWindow::build_controls() {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Quorvel客户端 V3.6"));
    setFixedSize(kClientWidth, kClientHeight);

    标签1 = label<ClickLabel>(this, "标签1", QStringLiteral("账号"), 8, 2, 32, 24);
    标签2 = label<ClickLabel>(this, "标签2", QStringLiteral("设置"), 56, 2, 32, 24);
    标签3 = label<ClickLabel>(this, "标签3", QStringLiteral("检测更新"), 109, 2, 56, 24);
    for (QLabel* link : {标签1, 标签2, 标签3}) link->setCursor(Qt::PointingHandCursor);
    选择框1 = place(new QCheckBox(QStringLiteral("顶置"), this), "选择框1", 206, 8, 48, 16);
    标签6 = label<QLabel>(this, "标签6", QStringLiteral("Quorvel独立站系统全新上线,需要赚钱的朋友强烈推荐"), 288, 6, 288, 16);
    标签10 = label<QLabel>(this, "标签10", QStringLiteral("检测接收和发送状态↓↓↓"), 624, 6, 165, 16);

    标签4 = label<QLabel>(this, "标签4", QStringLiteral("项目:"), 8, 32, 40, 24);
    组合框1 = place(new QComboBox(this), "组合框1", 48, 33, 144, 20);
    // Thousands of projects: never measure every item for a size hint, and lay the popup out uniformly.
    组合框1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto* view = qobject_cast<QListView*>(组合框1->view())) view->setUniformItemSizes(true);
    按钮4 = place(new QPushButton(QStringLiteral("刷新"), this), "按钮4", 195, 29, 40, 25);
    编辑框1 = place(new QLineEdit(this), "编辑框1", 240, 33, 72, 20);
    按钮1 = place(new QPushButton(QStringLiteral("搜索"), this), "按钮1", 320, 30, 56, 25);
    选择框2 = place(new QCheckBox(QStringLiteral("筛选归属地"), this), "选择框2", 392, 36, 88, 16);
    标签5 = label<QLabel>(this, "标签5", QStringLiteral("获取数量:"), 496, 35, 64, 16);
    编辑框2 = place(new QLineEdit(QStringLiteral("1"), this), "编辑框2", 560, 32, 56, 20);
    按钮2 = place(new QPushButton(QStringLiteral("获取号码"), this), "按钮2", 624, 28, 80, 25);
    按钮3 = place(new QPushButton(QStringLiteral("获取验证码"), this), "按钮3", 711, 28, 80, 25);

    // Second control row; the number list covers it in the ordinary layout.
    标签7 = label<QLabel>(this, "标签7", QStringLiteral("地区:"), 8, 64, 32, 24);
    组合框2 = place(new QComboBox(this), "组合框2", 49, 68, 96, 20);
    标签8 = label<QLabel>(this, "标签8", QStringLiteral("服务商"), 184, 64, 40, 24);
    组合框3 = place(new QComboBox(this), "组合框3", 240, 68, 96, 20);
    标签9 = label<QLabel>(this, "标签9", QStringLiteral("发送内容:"), 360, 64, 56, 24);
    编辑框5 = place(new QLineEdit(this), "编辑框5", 424, 64, 128, 24);
    按钮5 = place(new QPushButton(QStringLiteral("发送"), this), "按钮5", 560, 64, 56, 24);
    // Hidden until render gets a View that sets send_sms_row_visible. The list type is spelled out
    // because the three pointers differ in type.
    for (QWidget* send_sms_row : std::initializer_list<QWidget*>{标签9, 编辑框5, 按钮5}) send_sms_row->hide();

    编辑框3 = place(new QLineEdit(this), "编辑框3", 624, 63, 168, 24);

    const filters::ListPlace ordinary = filters::list_place(false);
    超级列表框1 = place(new QTreeWidget(this), "超级列表框1", 8, ordinary.top, 608, ordinary.height);
    超级列表框1->setRootIsDecorated(false);
    超级列表框1->setIndentation(0);
    超级列表框1->setUniformRowHeights(true);
    超级列表框1->setSelectionMode(QAbstractItemView::SingleSelection);
    超级列表框1->setSelectionBehavior(QAbstractItemView::SelectRows);
    超级列表框1->setAllColumnsShowFocus(true);
    超级列表框1->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("手机号"), QStringLiteral("验证码"),
                                    QStringLiteral("状态"), QStringLiteral("地区"), QStringLiteral("服务商"),
                                    QStringLiteral("编号")});
    // The widths add up to 600, inside the list's 608 pixels. The header labels above create the
    // seven columns, so they must be set before the widths are.
    const int widths[] = {50, 80, 250, 60, 50, 60, 50};
    超级列表框1->header()->setStretchLastSection(false);
    for (int column = 0; column < 7; ++column) 超级列表框1->setColumnWidth(column, widths[column]);
    超级列表框1->raise();

    编辑框4 = place(new QPlainTextEdit(this), "编辑框4", 624, 88, 168, 192);

    状态条1 = place(new QWidget(this), "状态条1", 0, kClientHeight - kStatusBarHeight, kClientWidth,
                   kStatusBarHeight);
    const QString part_texts[] = {QStringLiteral("账号"), QStringLiteral("码币"), QStringLiteral("积分"),
                                  QStringLiteral("最大获取号码数:")};
    // The parts start at 0, 150, 250 and 350. The last would end at 900, so the bar clips it at
    // its own 797 pixels.
    const int part_widths[] = {150, 100, 100, 550};
    int left = 0;
    for (int part = 0; part < 4; ++part) {
        auto* p = new QLabel(part_texts[part], 状态条1);
        p->setObjectName(QStringLiteral("状态条1_%1").arg(part));
        p->setGeometry(left, 0, part_widths[part], kStatusBarHeight);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        status_parts_[part] = p;
        left += part_widths[part];
    }
    状态条1->raise();

    时钟1 = new QTimer(this);
    时钟1->setObjectName(QStringLiteral("时钟1"));
    connect(时钟1, &QTimer::timeout, this, &MainWindow::clock_tick);

    connect(按钮4, &QPushButton::clicked, this, &MainWindow::refresh_catalogue);
    connect(按钮1, &QPushButton::clicked, this, &MainWindow::search_catalogue);
    // activated: only a person's choice; the program's own selection of item 0 runs nothing.
    connect(组合框1, &QComboBox::activated, this, &MainWindow::project_activated);
    // setChecked does not emit clicked, as it would toggled, so render can set the box without
    // starting another toggle.
    connect(选择框2, &QCheckBox::clicked, this, &MainWindow::filter_clicked);
    connect(组合框2, &QComboBox::activated, this, &MainWindow::show_price);
    connect(组合框3, &QComboBox::activated, this, &MainWindow::show_price);
}

// Both selectors are cleared first, so a repeated call would not double the entries.
// setCurrentIndex does not emit activated, so no price lookup runs here.
void MainWindow::fill_filter_selectors() {
    组合框2->clear();
    for (const std::string& region : filters::regions()) 组合框2->addItem(from_gbk(region));
    组合框2->setCurrentIndex(0);
    组合框3->clear();
    for (const std::string& name : filters::operators()) 组合框3->addItem(from_gbk(name));
    组合框3->setCurrentIndex(0);
}

void MainWindow::set_account_text(const QString& text) { status_parts_[0]->setText(text); }

QString MainWindow::status_part_text(int part) const {
    // The negative check comes before the cast to an unsigned index, which would turn -1 into a
    // huge number.
    if (part < 0 || part >= static_cast<int>(status_parts_.size())) return {};
    return status_parts_[static_cast<std::size_t>(part)]->text();
}

// The first function runs off the window thread, so it holds its own body and touches neither
// window nor session. The second applies the answer where widgets may be used, then runs `after`,
// even when no projects were found. The constructor's nullptr becomes an empty function, hence the
// test before the call.
void MainWindow::load_catalogue(std::string body, std::function<void()> after) {
    run_in_background<std::string>(
        this, [body = std::move(body)] { return endpoints::load_catalogue(body); },
        [this, after = std::move(after)](std::string answer) {
            apply_catalogue_answer(std::move(answer));
            if (after) after();
        });
}

// An answer without projects leaves the selector as it was. catalogue_applied is emitted either
// way, once the selector is up to date and before load_catalogue runs its `after`.
int MainWindow::apply_catalogue_answer(std::string answer) {
    const std::int32_t n = catalogue::apply_answer(session_, std::move(answer));
    if (n > 0) {
        QStringList names;
        names.reserve(n);
        for (const std::string& name : session_.projects.names) names.append(from_gbk(name));
        组合框1->clear();
        组合框1->addItems(names);
        组合框1->setCurrentIndex(0);
    }
    emit catalogue_applied(n);
    return n;
}

void MainWindow::refresh_catalogue() {
    // Stays disabled until the answer has been applied, so a second press cannot start an
    // overlapping refresh.
    按钮4->setEnabled(false);
    load_catalogue(endpoints::catalogue_body(credentials(session_)), [this] {
        按钮4->setEnabled(true);
        message_box::show(QStringLiteral("刷新成功"));
    });
}

void MainWindow::search_catalogue() {
    const std::string keyword = to_gbk(编辑框1->text());
    // An empty refusal means the keyword is accepted. The check comes before the button is
    // disabled, since this return would leave it that way.
    if (const std::string refusal = catalogue::keyword_refusal(keyword); !refusal.empty()) {
        message_box::show(from_gbk(refusal));
        return;
    }
    按钮1->setEnabled(false);
    load_catalogue(endpoints::search_body(credentials(session_), keyword), [this] {
        按钮1->setEnabled(true);
        message_box::show(QStringLiteral("搜索成功"));
    });
}

void MainWindow::project_activated(int index) { render(filters::select_project(session_, index)); }

// The click has already changed the box, but render sets it again from the View, so the filters'
// answer decides. With an empty selector the index passed is -1.
void MainWindow::filter_clicked() { render(filters::toggle_filter(session_, 组合框1->currentIndex())); }

void MainWindow::show_price() {
    const filters::PriceAnswer answer = filters::show_price(
        session_, 组合框1->currentIndex(), to_gbk(组合框2->currentText()), to_gbk(组合框3->currentText()));
    // On a refusal 编辑框3 keeps the text it had.
    if (!answer.refusal.empty()) {
        message_box::show(from_gbk(answer.refusal));
        return;
    }
    编辑框3->setText(from_gbk(answer.price_text));
}

// Moves the list by changing its top and height; left edge and width stay. An unset optional field
// means no change: without price_text 编辑框3 is left alone, while a price_text holding an empty
// string clears it. Likewise, a send_sms_row_visible that holds false hides the row.
void MainWindow::render(const filters::View& view) {
    const filters::ListPlace list = filters::list_place(view.lowered);
    超级列表框1->setGeometry(超级列表框1->x(), list.top, 超级列表框1->width(), list.height);
    选择框2->setChecked(view.lowered);
    if (view.send_sms_row_visible) {
        for (QWidget* w : std::initializer_list<QWidget*>{标签9, 编辑框5, 按钮5}) w->setVisible(*view.send_sms_row_visible);
    }
    if (view.price_text) 编辑框3->setText(from_gbk(*view.price_text));
}

void MainWindow::clock_tick() {}

}  // namespace quorvel
