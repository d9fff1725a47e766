#pragma once

#include <QLabel>

namespace orv::gui {

// A one-line label for a text that may be longer than the room it has (a file name): what does
// not fit is cut from the middle with an ellipsis, and the whole text is the tooltip. It takes
// the width its layout gives it instead of widening the window.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString m_full;
};

} // namespace orv::gui
