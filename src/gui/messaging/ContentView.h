#pragma once

#include <QImage>
#include <QTextBrowser>

namespace orv::gui {

// Shows what a message carries and nothing more: no image, style sheet or link is fetched or followed.
class ContentView : public QTextBrowser
{
public:
    explicit ContentView(QWidget *parent = nullptr)
        : QTextBrowser(parent)
    {
        setReadOnly(true);
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }
    // An empty value of the right kind: with none at all the document would read local files itself.
    QVariant loadResource(int type, const QUrl &) override
    {
        if (type == QTextDocument::ImageResource)
            return QImage();
        if (type == QTextDocument::StyleSheetResource)
            return QString();
        return QByteArray();
    }
    // Rich text composed in the compose window is Qt's HTML; anything else (the command line,
    // requests, notices) is plain.
    void showNotes(const QString &notes)
    {
        if (notes.startsWith(QLatin1String("<!DOCTYPE HTML")))
            setHtml(notes);
        else
            setPlainText(notes);
    }
};

} // namespace orv::gui
