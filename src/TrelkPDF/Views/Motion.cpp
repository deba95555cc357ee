#include "Views/Motion.h"

#include <QPointer>
#include <QPropertyAnimation>

namespace trelk::Motion {

namespace {

bool enabled = true;

QByteArray animationName(const QByteArray& property)
{
    return "trelkMotion_" + property;
}

} // namespace

bool isEnabled()
{
    return enabled;
}

void setEnabled(bool isOn)
{
    enabled = isOn;
}

void animate(QObject* target, const QByteArray& property, const QVariant& from, const QVariant& to,
             std::function<void()> finished, int milliseconds)
{
    if (!target)
        return;
    // The running transition of this property, if any, gives way to the new one.
    const QByteArray name = animationName(property);
    if (auto* running = target->findChild<QPropertyAnimation*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly)) {
        running->setObjectName(QString());
        running->stop();
        running->deleteLater();
    }
    if (!enabled || milliseconds <= 0) {
        target->setProperty(property.constData(), to);
        if (finished)
            finished();
        return;
    }
    auto* animation = new QPropertyAnimation(target, property, target);
    animation->setObjectName(QString::fromLatin1(name));
    animation->setDuration(milliseconds);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QPropertyAnimation::finished, target, [animation, finished = std::move(finished)] {
        // Only the transition that ran to its end finishes; one that gave way was renamed.
        const bool ranToEnd = !animation->objectName().isEmpty();
        animation->deleteLater();
        if (ranToEnd && finished)
            finished();
    });
    animation->start();
}

} // namespace trelk::Motion
