#include "Document/StatusClock.h"

#include <QCoreApplication>
#include <QTimer>

namespace trelk {

namespace {

class SystemStatusClock final : public StatusClock {
public:
    void callAfter(int milliseconds, const QObject* owner, std::function<void()> call) override
    {
        // Qt drops a timer whose context object is gone.
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, owner ? owner : QCoreApplication::instance(), std::move(call));
    }
};

} // namespace

StatusClock& StatusClock::system()
{
    static SystemStatusClock clock;
    return clock;
}

} // namespace trelk
