/*
 * Keeps one run at a time: starting a run cancels the one before it.
 */
#include "Sheets/SheetBackgroundWork.h"

namespace trelk {

void SheetBackgroundWork::start(std::function<void(Run&)> work)
{
    cancel();
    m_current = m_work.start(std::move(work));
}

void SheetBackgroundWork::cancel()
{
    m_work.stop(std::exchange(m_current, 0));
}

} // namespace trelk
