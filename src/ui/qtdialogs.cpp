/*
 * Connects the platform layer's message box, file dialog and open-file hooks to Qt, and supplies
 * pieces that dialogs share. InstallQtDialogs registers the handlers, and each runs its work
 * through OnUiThread and hands the result back to its caller. For a message box, BuildMessageBox
 * sets the box up, then ShowQtBox runs it and turns the pressed button into an ID code. Both take
 * their buttons from ButtonsOf, so what is shown and what is returned agree.
 */
#include "ui/qtdialogs.h"

#include "platform/filedialog.h"
#include "platform/messages.h"
#include "platform/msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QMessageBox>
#include <QPalette>
#include <QSpacerItem>
#include <QStringList>
#include <QTranslator>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <vector>

namespace {
// A title bar's icon and buttons with their gaps.
constexpr int kTitleBarRoom = 140;

struct ButtonMap {
    QMessageBox::StandardButton button;
    int id;
};

// The low four bits of type pick the button set, and an unlisted set falls back to a lone OK.
// Order matters: the second entry is the one MB_DEFBUTTON2 makes the default, and the last is the
// answer when no button matches.
std::vector<ButtonMap> ButtonsOf(int type)
{
    switch (type & 0xF) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
    }
}

int ShowQtBox(const QString& text, const QString& caption, int type)
{
    const std::unique_ptr<QMessageBox> box = BuildMessageBox(text, caption, type);
    const int pressed = box->exec();
    const std::vector<ButtonMap> buttons = ButtonsOf(type);
    for (const ButtonMap& b : buttons)
        if (pressed == b.button)
            return b.id;
    // Closed with the window's close button: the answer of the last (cancelling) button.
    return buttons.back().id;
}

} // namespace

std::unique_ptr<QMessageBox> BuildMessageBox(const QString& text, const QString& caption, int type)
{
    auto box = std::make_unique<QMessageBox>(QApplication::activeWindow());
    // Texts come from replies, rows and typed names: never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setWindowTitle(caption);
    // Bits 4 to 7 pick the icon; a value not listed leaves the box without one.
    switch (type & 0xF0) {
    case MB_ICONERROR: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box->setIcon(QMessageBox::Information); break;
    default: break;
    }
    const std::vector<ButtonMap> buttons = ButtonsOf(type);
    QMessageBox::StandardButtons all;
    for (const ButtonMap& b : buttons)
        all |= b.button;
    box->setStandardButtons(all);
    const std::pair<QMessageBox::StandardButton, const char16_t*> captions[] = {
        {QMessageBox::Ok, u"确定"}, {QMessageBox::Cancel, u"取消"}, {QMessageBox::Yes, u"是"}, {QMessageBox::No, u"否"}};
    // Must follow setStandardButtons, which creates the buttons. button() gives null for one the
    // box lacks, so a single table serves every set.
    for (const auto& [button, text] : captions)
        if (QAbstractButton* b = box->button(button))
            b->setText(QString::fromUtf16(text));
    // With MB_YESNO this makes No the default; a lone OK has no second entry to index.
    if ((type & MB_DEFBUTTON2) && buttons.size() > 1)
        box->setDefaultButton(buttons[1].button);
    // Wide enough for the caption beside the title bar's icon and buttons (the box's own room
    // for them is too little): a window manager cuts a caption its window is too narrow for.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        QFont title = box->font();
        title.setBold(true);
        const int width = QFontMetrics(title).horizontalAdvance(caption) + kTitleBarRoom;
        // A spacer of no height in a new last row, spanning all columns, widens the box without
        // moving its contents. The layout takes ownership of it.
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box;
}

namespace {
// The result is default-constructed first and then assigned, so fn must return a non-void type
// that allows both. fn and result are captured by reference, which relies on RunOnAppThread
// finishing the call before it returns.
template <typename Fn>
auto OnUiThread(Fn fn) -> decltype(fn())
{
    decltype(fn()) result{};
    RunOnAppThread([&] { result = fn(); });
    return result;
}
} // namespace

QString ToQtNameFilter(const QString& mfcFilter)
{
    const QStringList parts = mfcFilter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

// Returns an empty string when the user cancels, so callers test for that rather than for a
// separate status.
QString RunQtFileDialog(const FileDialogRequest& r)
{
    return OnUiThread([&] {
        QFileDialog dialog(QApplication::activeWindow(), r.title, r.defaultName, ToQtNameFilter(r.filter));
        dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving may name a file that does not exist yet; opening accepts only one that does.
        dialog.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!r.defaultExt.isEmpty())
            dialog.setDefaultSuffix(r.defaultExt);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    });
}

void InstallQtDialogs()
{
    SetMsgBoxHandler([](const QString& text, const QString& caption, int type) {
        return OnUiThread([&] { return ShowQtBox(text, caption, type); });
    });
    SetFileDialogHandler(RunQtFileDialog);
    SetOpenFileHandler([](const QString& path) {
        // A relative path is resolved against the current directory first, because a file URL
        // needs a full path.
        return OnUiThread([&] { return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())); });
    });
}

bool InstallQtTranslations()
{
    // Kept for the life of the program: the application only holds a pointer.
    static QTranslator translator;
    if (!translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

void ApplyWindowBackground(QWidget* window)
{
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(135, 206, 235));
    // The style's grey for disabled captions all but vanishes on this blue: a darker grey still
    // reads as disabled beside the black of enabled ones.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(70, 80, 90));
    window->setPalette(pal);
    // Without this, a child widget would not fill itself with its own Window colour.
    window->setAutoFillBackground(true);
}

// The row is returned without a parent, so the caller must add it to the dialog's layout. That
// also gives a passed-in ok button its parent if it has none.
QHBoxLayout* OkCancelRow(QDialog* dialog, QPushButton* ok)
{
    if (!ok)
        ok = new QPushButton(QStringLiteral("确定"), dialog);
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    ok->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

// Leaving through reject makes exec() return Rejected. As with OkCancelRow, the caller places the
// row in a layout.
QHBoxLayout* QuitRow(QDialog* dialog)
{
    auto* quit = new QPushButton(QStringLiteral("退出"), dialog);
    QObject::connect(quit, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(quit);
    return row;
}
