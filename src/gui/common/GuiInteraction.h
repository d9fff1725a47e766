#pragma once

#include "Interaction.h"

#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <functional>

namespace orv::gui {

// The core's boxes as message boxes (through MessageBoxes), its status text and progress on the
// widgets a window hands over, and pending window messages run between steps.
class GuiInteraction : public Interaction
{
public:
    explicit GuiInteraction(QWidget *parent = nullptr)
        : m_parent(parent)
    { }

    void setParentWidget(QWidget *parent) { m_parent = parent; }
    void setStatusSink(std::function<void(const QString &)> sink) { m_status = std::move(sink); }
    // Progress goes to this bar; when hideWhenIdle, it is shown only while a maximum is set.
    void setProgressBar(QProgressBar *bar, bool hideWhenIdle = false);

    void inform(const QString &text) override;
    void warn(const QString &text) override;
    void error(const QString &text) override;
    bool confirm(const QString &text) override;
    // The lock box: its only button is Retry, so a person always tries again.
    bool retry(const QString &text) override;
    void status(const QString &text) override;
    void progress(qint64 position, qint64 maximum) override;
    void pumpEvents() override;

private:
    QPointer<QWidget> m_parent;
    QPointer<QProgressBar> m_bar;
    bool m_hideWhenIdle = false;
    std::function<void(const QString &)> m_status;
};

// The hourglass cursor for the lifetime of the object.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace orv::gui
