/*
 * Shows one file on up to four pages (text, decoded form, picture, hex), or a version compare on a
 * page of its own, and writes edited text back. The constructor builds all the pages and the menu;
 * load or loadCompare then takes a slot in the shared OpenFileTable and decides which tabs are
 * visible. Text is queued in m_pendingText until the window is shown, when fillEditors puts it
 * into the editors. m_current is the text editor that the menu, the search and saveTo work on;
 * pageChanged sets it and editorChanged keeps the actions in step with it. Closing or destroying
 * the window gives the slot back.
 */
#include "FileWindow.h"

#include "CompareView.h"
#include "FormConversion.h"
#include "HexView.h"
#include "archive/BinaryTest.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "editor/FormFile.h"
#include "editor/OpenFileTable.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace orv::gui {

namespace {

// A picture larger than this is not decoded.
constexpr int MaxPictureSide = 16384;
// Given to QImageReader as its limit in MiB. At 4 bytes a pixel, 8000 by 8000 needs about 244 MiB
// and passes, while 16384 by 16384 needs 1024 MiB and fails although each side is within
// MaxPictureSide.
constexpr int PictureAllocationMiB = 256;

// Hashes the UTF-16 code units, two bytes each, so "ab" feeds 4 bytes. Even an empty text gives a
// 32-byte digest, which lets an empty m_formTextShown mean that no form text has been shown.
QByteArray textDigest(const QString &text)
{
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char *>(text.constData()), text.size() * 2),
                                    QCryptographicHash::Sha256);
}

// The document counts its closing paragraph separator as a character, hence the minus 1: "abc"
// with the caret at its end reads "Offset: 3/3". With a selection the first number is its start.
QString positionText(const QPlainTextEdit *editor)
{
    return QStringLiteral("Offset: %1/%2").arg(editor->textCursor().selectionStart()).arg(editor->document()->characterCount() - 1);
}

} // namespace

// Reads the raw text because toPlainText would turn non-breaking spaces into ordinary ones, and a
// save would then change them. Raw text separates blocks with Unicode separators, so these are
// turned into line feeds here.
QString editorText(const QPlainTextEdit *editor)
{
    QString text = editor->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// Takes no slot in the table yet; that is left to load and loadCompare, which can fail.
FileWindow::FileWindow(std::shared_ptr<editor::OpenFileTable> table, QWidget *parent)
    : QWidget(parent)
    , m_table(std::move(table))
{
    setObjectName(QStringLiteral("TfrmORVANEChild"));
    setWindowTitle(QStringLiteral("File"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pgeCHILD"));
    layout->addWidget(m_pages);

    m_asciiPage = textPage(QStringLiteral("ASCII"), m_ascii, m_asciiStatus, m_asciiPos);
    m_asciiPage->setObjectName(QStringLiteral("tabASCII"));
    m_ascii->setObjectName(QStringLiteral("rchASCII"));
    m_asciiStatus->setObjectName(QStringLiteral("lblASCIISTAT"));
    m_asciiPos->setObjectName(QStringLiteral("lblASCIIPOS"));
    m_pages->addTab(m_asciiPage, QStringLiteral("ASCII Display"));

    m_objectPage = textPage(QStringLiteral("OBJ"), m_object, m_objectStatus, m_objectPos);
    m_objectPage->setObjectName(QStringLiteral("tabOBJECT"));
    m_object->setObjectName(QStringLiteral("rchOBJECT"));
    m_objectStatus->setObjectName(QStringLiteral("lblOBJSTAT"));
    m_objectPos->setObjectName(QStringLiteral("lblOBJPOS"));
    m_pages->addTab(m_objectPage, QStringLiteral("Object"));

    m_graphicPage = new QWidget;
    m_graphicPage->setObjectName(QStringLiteral("tabGRAPHIC"));
    auto *graphicLayout = new QVBoxLayout(m_graphicPage);
    m_image = new QLabel;
    m_image->setObjectName(QStringLiteral("imgGRAPHIC"));
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setContextMenuPolicy(Qt::CustomContextMenu);
    graphicLayout->addWidget(m_image);
    m_pages->addTab(m_graphicPage, QStringLiteral("Graphic"));
    auto *pictureMenu = new QMenu(this);
    m_stretch = pictureMenu->addAction(QStringLiteral("&Stretch"));
    m_stretch->setObjectName(QStringLiteral("mniSTRETCH"));
    m_stretch->setCheckable(true);
    connect(m_stretch, &QAction::toggled, this, [this](bool on) { m_image->setScaledContents(on); });
    connect(m_image, &QWidget::customContextMenuRequested, this,
            [this, pictureMenu](const QPoint &at) { pictureMenu->popup(m_image->mapToGlobal(at)); });

    m_hexPage = new QWidget;
    m_hexPage->setObjectName(QStringLiteral("tabHEX"));
    auto *hexLayout = new QVBoxLayout(m_hexPage);
    hexLayout->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until the hex reader set up in load finds that the file has changed.
    m_hexChanged = new QLabel(editor::changedOnDiskText());
    m_hexChanged->setObjectName(QStringLiteral("lblHEXCHANGED"));
    m_hexChanged->setWordWrap(true);
    m_hexChanged->setMargin(4);
    m_hexChanged->setAutoFillBackground(true);
    QPalette notice = m_hexChanged->palette();
    notice.setColor(QPalette::Window, notice.color(QPalette::ToolTipBase));
    notice.setColor(QPalette::WindowText, notice.color(QPalette::ToolTipText));
    m_hexChanged->setPalette(notice);
    m_hexChanged->hide();
    hexLayout->addWidget(m_hexChanged);
    auto *panel = new QWidget;
    // load finds this panel by its name to put the HexView in, so the two names must agree.
    panel->setObjectName(QStringLiteral("pnlHEX"));
    new QVBoxLayout(panel);
    panel->layout()->setContentsMargins(0, 0, 0, 0);
    hexLayout->addWidget(panel);
    m_pages->addTab(m_hexPage, QStringLiteral("HEX Display"));

    buildMenu();
    // Connected only after the tabs and the menu exist: adding the first tab already changes the
    // current page, and pageChanged uses the menu's actions.
    connect(m_pages, &QTabWidget::currentChanged, this, &FileWindow::pageChanged);
    // saveAs asks for its target through this member, so another chooser can be put in its place.
    // An empty answer means cancelled.
    chooseSaveFile = [](QWidget *parent, const QString &path) { return QFileDialog::getSaveFileName(parent, QString(), path); };
    resize(600, 400);
}

// Covers a window destroyed without having been closed. After a close this is a second release for
// the same window, which the table has to accept.
FileWindow::~FileWindow()
{
    m_table->release(this);
}

// No question about unsaved changes; the slot is free as soon as the window closes.
void FileWindow::closeEvent(QCloseEvent *event)
{
    // The hex reader holds a bare pointer to the bytes handed to the table, so it is dropped
    // before the slot is released.
    if (m_hex)
        m_hex->setData({}, 0);
    m_table->release(this);
    QWidget::closeEvent(event);
}

// Builds one text page and returns its editor, status label and position label through the
// reference parameters. Both text pages come from here, so a change to fonts, scroll bars or
// signals applies to both.
QWidget *FileWindow::textPage(const QString &, QPlainTextEdit *&editor, QLabel *&status, QLabel *&position)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    editor = new QPlainTextEdit;
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    editor->setFont(font);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    editor->installEventFilter(this); // F3, which the main window's Find/Replace also has
    layout->addWidget(editor);
    auto *bar = new QHBoxLayout;
    status = new QLabel;
    position = new QLabel(QStringLiteral("0/0"));
    bar->addWidget(status, 1);
    bar->addWidget(position);
    layout->addLayout(bar);
    QPlainTextEdit *e = editor;
    // Text, caret and selection signals all lead to editorChanged, because the offset shown
    // depends on each of them.
    connect(e, &QPlainTextEdit::textChanged, this, [this, e] { editorChanged(e); });
    connect(e, &QPlainTextEdit::cursorPositionChanged, this, [this, e] { editorChanged(e); });
    connect(e, &QPlainTextEdit::selectionChanged, this, [this, e] { editorChanged(e); });
    connect(e, &QWidget::customContextMenuRequested, this, [this, e](const QPoint &at) { m_popup->popup(e->mapToGlobal(at)); });
    return page;
}

// In an editor F3 is Search Again, not the main window's Find/Replace in Files: the editor claims
// the key before the shortcuts see it.
bool FileWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F3 && key->modifiers() == Qt::NoModifier) {
            event->accept();
            // Accepting the override makes Qt deliver F3 as an ordinary key press, which comes
            // through this filter next. Only that second event starts the search; acting on both
            // would search twice for one key.
            if (event->type() == QEvent::KeyPress)
                m_searchAgain->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FileWindow::buildMenu()
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("popTEXT"));
    auto item = [this](const char *name, const QString &caption, const QKeySequence &keys, auto slot) {
        auto *a = m_popup->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a); // the short cuts work in this window only
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Wraps a QPlainTextEdit method so that m_current is looked up when the action is triggered,
    // not when the menu is built. That is how one menu serves both editors.
    auto onEditor = [this](void (QPlainTextEdit::*f)()) {
        return [this, f] {
            if (m_current)
                (m_current->*f)();
        };
    };
    m_save = item("mniSAVE", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save(); });
    m_saveAs = item("mniSAVEAS", QStringLiteral("Save &As ..."), {}, [this] { saveAs(); });
    m_popup->addSeparator();
    // One level: undo, then redo brings the change back. The editor's signals set the items
    // first, so they are set again after.
    m_undo = item("mniUNDO", QStringLiteral("&Undo"), {}, [this] {
        if (!m_current || !m_current->document()->isUndoAvailable())
            return;
        m_current->undo();
        // undo() has already run editorChanged, which turns Redo off. The next edit, caret move or
        // selection runs it again and so ends the chance to redo.
        m_undo->setEnabled(false);
        m_redo->setEnabled(true);
    });
    m_redo = item("mniREDO", QStringLiteral("&Redo"), {}, [this] {
        if (!m_current)
            return;
        m_current->redo();
        m_undo->setEnabled(true);
        m_redo->setEnabled(false);
    });
    m_redo->setEnabled(false);
    m_popup->addSeparator();
    m_cut = item("mniCUT", QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X), onEditor(&QPlainTextEdit::cut));
    m_copy = item("mniCOPY", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), onEditor(&QPlainTextEdit::copy));
    m_paste = item("mniPASTE", QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), onEditor(&QPlainTextEdit::paste));
    m_delete = item("mniDELETE", QStringLiteral("&Delete"), QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] {
        // textCursor() returns a copy, but the removal acts on the document itself, so the cursor
        // need not be set back.
        if (m_current && !m_current->isReadOnly())
            m_current->textCursor().removeSelectedText();
    });
    m_selectAll = item("mniSELECTALL", QStringLiteral("Se&lect All"), QKeySequence(Qt::CTRL | Qt::Key_A), [this] {
        if (!m_current)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_current->selectAll();
        QApplication::restoreOverrideCursor();
    });
    m_popup->addSeparator();
    m_find = item("mniFIND", QStringLiteral("&Find ..."), QKeySequence(Qt::CTRL | Qt::Key_F), [this] { finder.find(m_current, this); });
    m_searchAgain = item("SearchAgain1", QStringLiteral("&Search Again "), QKeySequence(Qt::Key_F3),
                         [this] { finder.findAgain(m_current, this); });
    m_popup->addSeparator();
    // Applies to the current editor only, as each editor keeps its own wrap mode. pageChanged sets
    // the tick to match the page; setChecked does not emit triggered, so this slot does not run
    // then.
    m_wordWrap = item("mniWORDWRAP", QStringLiteral("Word &Wrap"), {}, [this] {
        if (m_current)
            m_current->setLineWrapMode(m_wordWrap->isChecked() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });
    m_wordWrap->setCheckable(true);
    m_wordWrap->setChecked(true);
}

// Only the tab disappears. The page keeps its index and its widgets, so the member pointers into
// it stay valid.
void FileWindow::setPageShown(QWidget *page, bool shown)
{
    m_pages->setTabVisible(m_pages->indexOf(page), shown);
}

// Fills the window from a file and returns false only when the table has no free slot. A file that
// cannot be read is no failure here: the pages concerned are hidden and the result is still true.
bool FileWindow::load(const QString &path, const QString &statusText, qint64 byteCount)
{
    GuiInteraction ui(this);
    m_path = path;
    setWindowTitle(path);
    m_readWrite = editor::isReadWrite(statusText);
    for (QPlainTextEdit *e : {m_ascii, m_object}) {
        e->setReadOnly(!m_readWrite);
        if (!m_readWrite) // the caret still moves by keyboard (Ctrl+End, Ctrl+Home, the arrows)
            e->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QPalette p = e->palette();
        p.setColor(QPalette::Base,
                   m_readWrite ? QApplication::palette().color(QPalette::Base) : QApplication::palette().color(QPalette::Window));
        e->setPalette(p);
    }
    // This is the upper bound for Save; editorChanged narrows it further, to a current editor with
    // modified text.
    for (QAction *a : {m_save, m_cut, m_paste, m_delete})
        a->setEnabled(m_readWrite);
    m_asciiStatus->setText(editor::statusLine(statusText));
    m_objectStatus->setText(editor::statusLine(statusText));

    const QString suffix = QFileInfo(path).suffix().toLower();
    // Binary content can appear as a form or a picture, anything else as text. A dfm file that is
    // not found binary therefore opens on the ASCII page like any other text.
    if (archive::isFileBinary(path, ui)) {
        bool formShown = false;
        if (suffix == QLatin1String("dfm")) {
            QFile file(path);
            const QByteArray form = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            // An unopened file and an empty one both leave form empty; isOpen() tells them apart,
            // so that a failed open becomes an error instead of a conversion of nothing.
            const auto text = file.isOpen() ? convertFormToText(form, this) : Result<QString>(fail(file.errorString()));
            if (text) {
                // The text is queued for fillEditors. The original bytes are kept beside it, since
                // Save As writes them out when the text was not edited.
                m_pendingText.append({m_object, *text});
                m_formBytes = form;
                formShown = true;
            } else {
                // Hidden before a box comes up. A cancelled conversion shows no box, a form too
                // large has its own message, and all other errors, a failed open included, share
                // the decode message.
                setPageShown(m_objectPage, false);
                if (text.error().code == editor::FormTextTooLarge)
                    ui.error(editor::formTextTooLargeText());
                else if (text.error().code != editor::FormTextCancelled)
                    ui.error(editor::formDecodeFailedText());
            }
        }
        setPageShown(m_objectPage, formShown);
        setPageShown(m_graphicPage, loadPicture(path));
        setPageShown(m_asciiPage, false);
    } else {
        auto text = editor::TextFile::load(path);
        if (text) {
            m_text = std::move(*text);
            m_pendingText.append({m_ascii, m_text->text()});
        }
        // After a failed load m_text stays empty; this hides the page, and saveTo tests the same
        // member before it writes text.
        setPageShown(m_asciiPage, bool(m_text));
        setPageShown(m_objectPage, false);
        setPageShown(m_graphicPage, false);
    }

    auto bytes = editor::FileBytes::open(path, byteCount);
    // The bare pointer is taken before ownership moves to the table in the next statement, and it
    // is what the hex view reads through afterwards.
    editor::FileBytes *shown = bytes ? bytes->get() : nullptr;
    // A slot is taken even if the bytes could not be opened, because the window counts as open
    // either way.
    if (m_table->take(this, bytes ? std::move(*bytes) : nullptr) < 0) {
        ui.error(editor::tooManyWindowsText());
        return false;
    }
    if (shown) {
        m_hex = new HexView(m_hexPage->findChild<QWidget *>(QStringLiteral("pnlHEX")));
        QFont font(QStringLiteral("Courier New"));
        font.setStyleHint(QFont::Monospace);
        font.setPointSize(10);
        m_hex->setFont(font);
        m_hex->setCursor(Qt::ArrowCursor);
        m_hex->parentWidget()->layout()->addWidget(m_hex);
        // Read as the lines are shown; a change on disk since the opening is told above them.
        m_hex->setData(
            [this, shown](qint64 offset, qint64 length) {
                QByteArray bytes = shown->read(offset, length);
                // isHidden() asks whether the label itself was hidden; isVisible() would also be
                // false while another tab is in front. The show is queued so that the layout does
                // not change in the middle of the view's read.
                if (shown->changedOnDisk() && m_hexChanged->isHidden())
                    QMetaObject::invokeMethod(m_hexChanged, &QWidget::show, Qt::QueuedConnection);
                return bytes;
            },
            shown->size());
    }
    setPageShown(m_hexPage, shown != nullptr);

    for (QPlainTextEdit *e : {m_ascii, m_object}) {
        e->document()->setModified(false);
        editorChanged(e);
    }
    // Called directly because hiding tabs need not change the current one: when the ASCII tab was
    // in front and stays there, no signal comes and m_current would not be set.
    pageChanged();
    // A window already on screen gets no further show event now, so it is filled here; otherwise
    // showEvent does it.
    if (isVisible())
        fillEditors();
    return true;
}

void FileWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event); // the editors shown by now have their size
    fillEditors();
}

// Puts the queued texts into their editors. Filling counts as an edit to the document, so the
// modified flag is cleared and the labels and actions are brought up to date afterwards.
void FileWindow::fillEditors()
{
    for (const auto &[e, text] : std::as_const(m_pendingText)) {
        e->setPlainText(text);
        e->document()->setModified(false);
        editorChanged(e);
        // The digest is taken from the editor, not from the converted text, because the editor
        // unifies line breaks: "a\r\nb" comes back as "a\nb". saveTo reads the text the same way,
        // so an untouched form compares equal.
        if (e == m_object)
            m_formTextShown = textDigest(editorText(e));
    }
    // Emptied so that a later show, such as after a minimise, does not overwrite the user's edits.
    m_pendingText.clear();
}

// Uses the window for a compare instead of a file. It takes a slot without bytes, so a compare
// counts towards the window limit, and returns false when none is free.
bool FileWindow::loadCompare(editor::VersionCompare compare)
{
    GuiInteraction ui(this);
    if (m_table->take(this, nullptr) < 0) {
        ui.error(editor::tooManyWindowsText());
        return false;
    }
    // The caption names no file: check-in does not take the window for one open in an editor.
    setWindowTitle(compare.title());
    // The file pages are hidden, not deleted, since the members and the menu still refer to their
    // widgets.
    for (QWidget *page : {m_asciiPage, m_objectPage, m_graphicPage, m_hexPage})
        setPageShown(page, false);
    auto *view = new CompareView(std::move(compare));
    view->setObjectName(QStringLiteral("tabCOMPARE"));
    m_pages->setCurrentIndex(m_pages->addTab(view, QStringLiteral("Compare")));
    return true;
}

// Returns whether a picture was decoded, which load uses directly as the visibility of the Graphic
// page.
bool FileWindow::loadPicture(const QString &path)
{
    QImageReader reader(path);
    const QByteArray format = reader.format();
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format))
        return false;
    // The size is asked for without decoding the picture. A picture of 20000 by 100 is refused for
    // its width alone. If the format cannot tell its size, the check is passed over and the
    // allocation limit has to hold.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > MaxPictureSide || size.height() > MaxPictureSide))
        return false;
    // A static setting of QImageReader: it applies to every later reader in the process, not just
    // this one.
    reader.setAllocationLimit(PictureAllocationMiB);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    m_image->setPixmap(QPixmap::fromImage(image));
    return true;
}

// The position label is updated for either editor, but the actions only follow the current one, so
// filling a page in the background leaves the menu alone.
void FileWindow::editorChanged(QPlainTextEdit *editor)
{
    (editor == m_ascii ? m_asciiPos : m_objectPos)->setText(positionText(editor));
    if (editor != m_current)
        return;
    m_undo->setEnabled(editor->document()->isUndoAvailable());
    m_redo->setEnabled(false);
    m_save->setEnabled(m_readWrite && editor->document()->isModified());
}

void FileWindow::pageChanged()
{
    QWidget *page = m_pages->currentWidget();
    QPlainTextEdit *editor = page == m_asciiPage ? m_ascii : page == m_objectPage ? m_object : nullptr;
    // On the Graphic, HEX and Compare pages m_current is left as it was, so the menu's actions
    // still work on the last text editor.
    if (!editor)
        return;
    m_current = editor;
    editor->setFocus();
    m_wordWrap->setChecked(editor->lineWrapMode() != QPlainTextEdit::NoWrap);
    editorChanged(editor);
}

void FileWindow::save()
{
    saveTo(path(), false);
}

void FileWindow::saveAs()
{
    const QString target = chooseSaveFile(this, path());
    if (!target.isEmpty())
        saveTo(target, true);
}

// Writes the current editor's text to target, as plain text through m_text or as a binary form.
// With saveAs the window stays on its own file, so the document remains modified and Save remains
// available.
void FileWindow::saveTo(const QString &target, bool saveAs)
{
    GuiInteraction ui(this);
    if (m_current == m_ascii && m_text) {
        if (!m_text->save(target, editorText(m_ascii))) {
            ui.error(editor::asciiSaveFailedText(target));
            return;
        }
        if (!saveAs) {
            m_ascii->document()->setModified(false);
            // Clearing the modified flag does not lead to editorChanged, so Save is switched off
            // by hand.
            m_save->setEnabled(false);
        }
        return;
    }
    if (m_current != m_object)
        return;
    const QString text = editorText(m_object);
    // The digest decides, not the modified flag: a letter typed and deleted again counts as not
    // edited. In that case a plain Save writes nothing.
    if (m_formTextShown.isEmpty() || textDigest(text) == m_formTextShown) {
        // Not edited: the form is never written back through its text, which cannot hold every
        // value of the binary form; a copy gets the file's own bytes.
        if (saveAs && !editor::writeFormFile(target, m_formBytes))
            ui.error(editor::formSaveFailedText(target));
        return;
    }
    // Converted completely before anything is written, so a syntax error leaves the target
    // untouched. A plain Save then adds a second box that names the file.
    const auto binary = editor::formToBinary(text);
    if (!binary) {
        ui.error(editor::formSyntaxErrorText());
        if (!saveAs)
            ui.error(editor::formSaveFailedText(target));
        return;
    }
    if (!editor::writeFormFile(target, *binary)) {
        ui.error(editor::formSaveFailedText(target));
        return;
    }
    if (!saveAs) {
        m_object->document()->setModified(false);
        m_save->setEnabled(false);
    }
    ui.inform(editor::formWrittenFromTextText(target));
}

} // namespace orv::gui
