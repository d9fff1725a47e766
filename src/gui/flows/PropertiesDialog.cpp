/*
 * Lays out a file's properties as read-only fields and lets the description be edited under an
 * optional db::Edit that the dialog owns. Okay writes the description into the edit's row and
 * posts it; after that, every finish of the dialog runs through one handler that cancels the edit.
 * An archived version gets a grey, read-only description and no Okay button.
 */
#include "PropertiesDialog.h"

#include "admin/RecordNavigator.h"
#include "common/MessageBoxes.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::gui {

// The edit is moved into the member, so the body must test m_edit; the parameter still counts as
// filled after the move but no longer holds the edit.
PropertiesDialog::PropertiesDialog(const flows::FileProperties &p, std::optional<db::Edit<db::FileRow>> edit, QWidget *parent)
    : QDialog(parent)
    , m_edit(std::move(edit))
{
    setObjectName(QStringLiteral("TfrmORVANEProperties"));
    setWindowTitle(p.caption);

    auto *form = new QFormLayout;
    // Paths go into line edits, where a long one can be scrolled instead of widening the dialog.
    auto location = [this, form](const char *name, const QString &label, const QString &text) {
        auto *box = new QLineEdit(text, this);
        box->setObjectName(QString::fromLatin1(name));
        setBoxEditable(box, false);
        form->addRow(label, box);
    };
    // Plain text keeps a value that looks like markup from being rendered as such. Mouse selection
    // lets the user copy it.
    auto field = [this, form](const char *name, const QString &label, const QString &text) {
        auto *value = new QLabel(text, this);
        value->setObjectName(QString::fromLatin1(name));
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, value);
    };
    location("dedLOCATIONM", QStringLiteral("Master Location:"), p.masterLocation);
    location("dedLOCATIONP", QStringLiteral("Private Location:"), p.privateLocation);
    field("lblSIZE", QStringLiteral("Size:"), p.size);
    field("lblCOMPRESSED", QStringLiteral("Compressed:"), p.compressed);
    field("lblVERSION", QStringLiteral("Version:"), p.version);
    field("lblSTATUS", QStringLiteral("Status:"), p.status);
    field("lblCATEGORY", QStringLiteral("Category:"), p.category);
    field("lblMSDOSNAME", QStringLiteral("MD-DOS Name:"), p.shortName);
    field("lblDATEC", QStringLiteral("Created:"), p.created);
    field("lblDATEM", QStringLiteral("Modified:"), p.modified);
    field("lblDATEA", QStringLiteral("Accessed:"), p.accessed);

    auto *group = new QGroupBox(QStringLiteral("Description"), this);
    group->setObjectName(QStringLiteral("grpDESC"));
    m_description = new QPlainTextEdit(p.description, group);
    m_description->setObjectName(QStringLiteral("memDESC"));
    if (p.archived) {
        m_description->setReadOnly(true);
        // Only the background role of a copied palette is changed, to the dialog's window colour,
        // so the text keeps its own colours.
        QPalette grey = m_description->palette();
        grey.setColor(QPalette::Base, palette().color(QPalette::Window));
        m_description->setPalette(grey);
    }
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_description);

    auto *ok = new QPushButton(QStringLiteral("&Okay"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    // Saving needs both a current file and an edit; if either is absent, Close is the only button.
    ok->setVisible(!p.archived && m_edit);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("btnCLOSE"));
    // Keeps Close from becoming the default button when it gets the focus, so that role stays with
    // Okay.
    close->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    // The width is at least 420: a size hint of 380 gives 420, one of 500 stays 500.
    resize(qMax(420, sizeHint().width()), sizeHint().height());

    connect(ok, &QPushButton::clicked, this, &PropertiesDialog::btnOKClick);
    connect(close, &QPushButton::clicked, this, &PropertiesDialog::reject);
    // finished follows accept and reject alike, so this also runs after a successful post.
    // cancel() must therefore accept an edit that is already posted.
    connect(this, &QDialog::finished, this, [this] {
        if (m_edit)
            m_edit->cancel(); // released whichever way the dialog closed
    });
}

PropertiesDialog::~PropertiesDialog() = default;

void PropertiesDialog::btnOKClick()
{
    // The row is written only while the edit is still held. The text has to be in the row before
    // post() sends it.
    if (m_edit && m_edit->held()) {
        m_edit->row.Description = m_description->toPlainText();
        // A failed post shows its message and the dialog closes all the same, so the handler of
        // finished still gets to cancel the edit.
        if (auto posted = m_edit->post(); !posted)
            MessageBoxes::error(this, posted.error().text);
    }
    accept();
}

} // namespace orv::gui
