#pragma once

#include "TextFinder.h"
#include "editor/FileSource.h"
#include "editor/TextFile.h"
#include "editor/VersionCompare.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTabWidget;

namespace orv::editor {
class OpenFileTable;
}

namespace orv::gui {

class HexView;

// One file shown on up to four pages: its text, the text form of a binary form file, a picture
// and its bytes in hex. Its caption is the file's full path.
class FileWindow : public QWidget
{
    Q_OBJECT

public:
    explicit FileWindow(std::shared_ptr<editor::OpenFileTable> table, QWidget *parent = nullptr);
    ~FileWindow() override;

    // Fills the window from its file; false when it must close again (the boxes were shown).
    bool load(const QString &path, const QString &statusText, qint64 byteCount);
    // Shows a compare of two versions of a file on a page of its own instead of a file; false
    // when it must close again (the box was shown).
    bool loadCompare(editor::VersionCompare compare);

    // The file shown; the caption too, unless the window was given another (an archived version's).
    QString path() const { return m_path; }
    bool readWrite() const { return m_readWrite; }
    QPlainTextEdit *currentEditor() const { return m_current; }
    // Asked for the file Save As writes; empty cancels. A file dialog unless replaced.
    std::function<QString(QWidget *parent, const QString &path)> chooseSaveFile;
    // Find and Search Again in the current editor.
    TextFinder finder;

    void save();
    void saveAs();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *textPage(const QString &name, QPlainTextEdit *&editor, QLabel *&status, QLabel *&position);
    void buildMenu();
    void setPageShown(QWidget *page, bool shown);
    void editorChanged(QPlainTextEdit *editor);
    void pageChanged();
    // Writes the current editor to target; boxes name `shownPath`.
    void saveTo(const QString &target, bool saveAs);
    bool loadPicture(const QString &path);
    // Gives the editors their text once they have their size (below).
    void fillEditors();

    std::shared_ptr<editor::OpenFileTable> m_table;
    QTabWidget *m_pages;
    QWidget *m_asciiPage, *m_objectPage, *m_graphicPage, *m_hexPage;
    QPlainTextEdit *m_ascii = nullptr, *m_object = nullptr;
    QLabel *m_asciiStatus = nullptr, *m_asciiPos = nullptr, *m_objectStatus = nullptr, *m_objectPos = nullptr;
    QLabel *m_image;
    HexView *m_hex = nullptr;
    QLabel *m_hexChanged;
    QMenu *m_popup;
    QAction *m_save, *m_saveAs, *m_undo, *m_redo, *m_cut, *m_copy, *m_paste, *m_delete, *m_selectAll, *m_find, *m_searchAgain, *m_wordWrap;
    QAction *m_stretch;
    QPlainTextEdit *m_current = nullptr;
    std::optional<editor::TextFile> m_text;
    // Text waiting for its editor until the window is first shown: a wrapping editor lays every
    // line out again whenever its width changes, and showing it sets its width.
    QList<std::pair<QPlainTextEdit *, QString>> m_pendingText;
    bool m_readWrite = false;
    // A binary form: its bytes as read, and a digest of the text shown for them (empty until
    // shown), so an unedited form is never written back through its text.
    QByteArray m_formBytes;
    QByteArray m_formTextShown;
    QString m_path;
};

// The text of a plain-text editor as typed, with '\n' between lines.
QString editorText(const QPlainTextEdit *editor);

} // namespace orv::gui
