/*
 * Shows one card per offered language and reports the code of the chosen one. The checked state of
 * the radio buttons is the single record of the choice, and updateSelectionStyles derives the card
 * colours from it. createLanguageCard files each card and its radio button in two maps under the
 * language code and tags the widgets with that code. eventFilter uses the tag to turn a click or
 * key press on a card into a check of its radio button, whose toggled signal then recolours the
 * cards. A caller runs the dialog first and asks selectedLanguageCode afterwards.
 */
#include "languagedialog.h"

#include "localizationmanager.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const char *const kCodeProperty = "languageCode";

// The selectors #TitleLabel and #HintLabel match object names set in the constructor; a name
// changed on one side alone silently loses its styling. The indicator is 14 px plus a 2 px border
// on both sides, 18 px in all, so a radius of 9 px makes it a circle.
const char *const kDialogStyle =
    "QDialog { background: #f3f4f6; color: #111827; }"
    "QLabel#TitleLabel { font-size: 20px; font-weight: 700; color: #111827; }"
    "QLabel#HintLabel { color: #4b5563; }"
    "QPushButton {  min-width: 92px;  min-height: 30px;  border: 1px solid #cbd5e1;  border-radius: 6px;"
    "  padding: 5px 16px;  background: #ffffff;}"
    "QPushButton:hover { background: #f8fafc; border-color: #94a3b8; }"
    "QPushButton:default { background: #2563eb; border-color: #2563eb; color: white; }"
    "QPushButton:default:hover { background: #1d4ed8; }"
    // Drawn by the sheet: the style's own ring vanishes on the white cards.
    "QRadioButton::indicator { width: 14px; height: 14px; border: 2px solid #6b7280; border-radius: 9px;"
    "  background: #ffffff; }"
    "QRadioButton::indicator:checked { border-color: #2563eb; background: qradialgradient(cx: 0.5, cy: 0.5,"
    "  radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 #2563eb, stop: 0.55 #2563eb, stop: 0.6 #ffffff, stop: 1 #ffffff); }";

// Corners given inclusive, as in a flag's description.
void band(QPainter &p, int x1, int y1, int x2, int y2, const QColor &color)
{
    // A QRect built from two points contains both of them, so 0,0 to 41,27 fills 42 x 28 pixels.
    p.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), color);
}

} // namespace

LanguageDialog::LanguageDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Switch language"));
    setModal(true);
    setMinimumWidth(620);
    setStyleSheet(QString::fromLatin1(kDialogStyle));

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(24, 22, 24, 18);
    mainLayout->setSpacing(18);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    auto *title = new QLabel(tr("Language"), this);
    title->setObjectName(QStringLiteral("TitleLabel"));
    auto *hint = new QLabel(tr("Choose the interface language for Merovan."), this);
    hint->setObjectName(QStringLiteral("HintLabel"));
    hint->setWordWrap(true);
    header->addWidget(title);
    header->addWidget(hint);
    mainLayout->addLayout(header);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // Each radio button has its own card as parent, and automatic exclusivity works among
    // siblings. The group is what makes them exclude each other across cards.
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    // Cards fill rows of three: index 4 lands in row 1, column 1.
    const QList<LanguageInfo> languages = LocalizationManager::availableLanguages();
    for (int i = 0; i < languages.size(); ++i)
        grid->addWidget(createLanguageCard(languages.at(i), group), i / 3, i % 3);
    mainLayout->addLayout(grid);

    const QString current = LocalizationManager::currentLanguageCode();
    // The stored code may have no card. The map then gives null, and the default language is
    // checked instead, so the dialog opens with a valid choice.
    QAbstractButton *preselected = m_languageButtons.value(current);
    if (!preselected)
        preselected = m_languageButtons.value(LocalizationManager::defaultLanguageCode());
    if (preselected)
        preselected->setChecked(true);

    connect(group, &QButtonGroup::buttonClicked, this, [this] { updateSelectionStyles(); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    mainLayout->addWidget(buttons);

    // Cards are created in the unselected style; this brings them in line with the preselected
    // button before the dialog is shown.
    updateSelectionStyles();
}

LanguageDialog::~LanguageDialog() = default;

// The group lets one button at most be checked, so the first hit is the answer. The result does
// not depend on how the dialog was closed: after Cancel it still names the checked card, so
// callers must look at the result of exec first.
QString LanguageDialog::selectedLanguageCode() const
{
    for (auto it = m_languageButtons.cbegin(); it != m_languageButtons.cend(); ++it) {
        if (it.value() && it.value()->isChecked())
            return it.key();
    }
    return LocalizationManager::defaultLanguageCode();
}

// Builds the card and enters it in both maps. The caller places it in the grid; the dialog is its
// parent and deletes it.
QWidget *LanguageDialog::createLanguageCard(const LanguageInfo &info, QButtonGroup *group)
{
    auto *card = new QFrame(this);
    card->setCursor(Qt::PointingHandCursor);
    card->setMinimumSize(176, 112);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);

    auto *top = new QHBoxLayout;
    auto *flag = new QLabel(card);
    flag->setPixmap(flagPixmap(info.code));
    // Same size as the pixmap from flagPixmap, so the label neither crops it nor adds space around
    // it.
    flag->setFixedSize(42, 28);
    auto *radio = new QRadioButton(card);
    group->addButton(radio);
    top->addWidget(flag);
    top->addStretch();
    top->addWidget(radio);
    layout->addLayout(top);
    layout->addStretch();

    auto *titleLabel = new QLabel(info.displayName, card);
    QFont font = titleLabel->font();
    // pointSizeF is -1 for a font whose size was set in pixels; then the pixel size grows instead.
    // A 9 pt font becomes 10 pt.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + 1);
    else
        font.setPixelSize(font.pixelSize() + 1);
    font.setWeight(QFont::Bold);
    titleLabel->setFont(font);
    // The language's name in the current language; left out where it repeats the title
    // ("Deutsch (Deutsch)").
    const QString named = QCoreApplication::translate("LanguageDialog", info.englishName.toUtf8().constData());
    // The English name is the lookup key, so it must stay equal to the text marked in
    // availableLanguages. Without a translator the key itself comes back, and the "de" card reads
    // "Deutsch" with "(German)" below.
    auto *subtitle = new QLabel(named == info.displayName ? QString() : QStringLiteral("(%1)").arg(named), card);
    // A hidden label takes no room in the layout, so a card without a subtitle has no blank line.
    subtitle->setVisible(!subtitle->text().isEmpty());
    // A widget's own sheet wins over its parent's, so this grey holds against the darker QLabel
    // colour in cardStyle.
    subtitle->setStyleSheet(QStringLiteral("color: #4b5563;"));
    layout->addWidget(titleLabel);
    layout->addWidget(subtitle);

    // setChecked emits toggled but not clicked, so choices made through eventFilter reach the
    // styles by this connection.
    connect(radio, &QRadioButton::toggled, this, [this] { updateSelectionStyles(); });

    // A plain frame takes no keyboard focus. With this policy the card can be reached by Tab, and
    // its key presses arrive in eventFilter.
    card->setFocusPolicy(Qt::StrongFocus);
    const QString tip = QStringLiteral("%1 (%2)").arg(info.displayName, info.englishName);
    card->setToolTip(tip);
    card->setAccessibleName(tip);
    card->setStyleSheet(cardStyle(false));

    for (QObject *part : {static_cast<QObject *>(card), static_cast<QObject *>(flag), static_cast<QObject *>(titleLabel),
                          static_cast<QObject *>(subtitle), static_cast<QObject *>(radio)})
        part->setProperty(kCodeProperty, info.code);
    // The radio button is left out on purpose: it handles its own mouse and keys, and the filter
    // would swallow the release it needs to finish a click.
    for (QObject *part : {static_cast<QObject *>(card), static_cast<QObject *>(flag), static_cast<QObject *>(titleLabel),
                          static_cast<QObject *>(subtitle)})
        part->installEventFilter(this);

    // Both maps need the same key, because updateSelectionStyles looks up a card's button by the
    // card's code.
    m_languageCards.insert(info.code, card);
    m_languageButtons.insert(info.code, radio);
    return card;
}

void LanguageDialog::updateSelectionStyles()
{
    for (auto it = m_languageCards.cbegin(); it != m_languageCards.cend(); ++it) {
        QAbstractButton *button = m_languageButtons.value(it.key());
        if (button && it.value())
            it.value()->setStyleSheet(cardStyle(button->isChecked()));
    }
}

// QLabel derives from QFrame, so the first rule also matches the labels inside a card. The QLabel
// rule must come after it to take their border and background away again.
QString LanguageDialog::cardStyle(bool selected)
{
    return QStringLiteral("QFrame {  background: %1;  border: 1px solid %2;  border-radius: 8px;}"
                          "QFrame:hover {  border-color: #2563eb;}"
                          "QLabel {  background: transparent;  border: none;  color: #111827;}"
                          "QRadioButton {  background: transparent;  border: none;}")
        .arg(selected ? QStringLiteral("#eff6ff") : QStringLiteral("#ffffff"),
             selected ? QStringLiteral("#2563eb") : QStringLiteral("#d1d5db"));
}

bool LanguageDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched && watched->isWidgetType()) {
        // Widgets without the property give an invalid value and fall through to the base class.
        const QVariant code = watched->property(kCodeProperty);
        QAbstractButton *button = code.isValid() ? m_languageButtons.value(code.toString()) : nullptr;
        if (button) {
            if (event->type() == QEvent::MouseButtonRelease
                && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                button->setChecked(true);
                // The event is consumed. Clicking the card already chosen changes nothing, since
                // setChecked emits no signal without a change.
                return true;
            }
            if (event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent *>(event)->key();
                // Return and Enter are caught here before QDialog sees them; otherwise they would
                // press the default button and close the dialog instead of choosing the focused
                // card.
                if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                    button->setChecked(true);
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Draws on a 42 x 28 grid, columns 0 to 41 and rows 0 to 27. Codes are compared exactly, including
// case, and a code without a branch of its own gets the three upright bands at the end.
QPixmap LanguageDialog::flagPixmap(const QString &code)
{
    QPixmap pixmap(42, 28);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    band(p, 0, 0, 41, 27, Qt::white);

    if (code == QLatin1String("en")) {
        // Seven stripes of 4 rows fill the height of 28; the last, i = 6, covers rows 24 to 27.
        // The blue field comes afterwards because it lies over them.
        for (int i = 0; i <= 6; ++i)
            band(p, 0, 4 * i, 41, 4 * i + 3, i % 2 == 0 ? QColor(QStringLiteral("#b22234")) : QColor(Qt::white));
        band(p, 0, 0, 18, 14, QColor(QStringLiteral("#3c3b6e")));
    } else if (code == QLatin1String("de")) {
        // 28 rows do not divide by three, so the bands are 9, 9 and 10 high.
        band(p, 0, 0, 41, 8, Qt::black);
        band(p, 0, 9, 41, 17, QColor(QStringLiteral("#dd0000")));
        band(p, 0, 18, 41, 27, QColor(QStringLiteral("#ffce00")));
    } else if (code == QLatin1String("cs")) {
        band(p, 0, 0, 41, 13, Qt::white);
        band(p, 0, 14, 41, 27, QColor(QStringLiteral("#d7141a")));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(QStringLiteral("#11457e")));
        // The tip at row 14 meets the border between the two halves. The corner at y = 28 is the
        // lower edge of row 27, so the fill reaches the bottom.
        p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(22, 14), QPoint(0, 28)}));
    } else if (code == QLatin1String("fr")) {
        band(p, 0, 0, 13, 27, QColor(QStringLiteral("#0055a4")));
        band(p, 14, 0, 27, 27, Qt::white);
        band(p, 28, 0, 41, 27, QColor(QStringLiteral("#ef4135")));
    } else if (code == QLatin1String("es")) {
        // Heights of 7, 14 and 7 rows make the middle band twice as high as the outer ones.
        band(p, 0, 0, 41, 6, QColor(QStringLiteral("#aa151b")));
        band(p, 0, 7, 41, 20, QColor(QStringLiteral("#f1bf00")));
        band(p, 0, 21, 41, 27, QColor(QStringLiteral("#aa151b")));
    } else {
        band(p, 0, 0, 13, 27, Qt::black);
        band(p, 14, 0, 27, 27, QColor(QStringLiteral("#ffe936")));
        band(p, 28, 0, 41, 27, QColor(QStringLiteral("#ef3340")));
    }

    p.setPen(QColor(QStringLiteral("#cbd5e1")));
    // The "cs" branch leaves a blue brush set, and drawRect would fill the whole flag with it.
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, 40, 26);
    return pixmap;
}
