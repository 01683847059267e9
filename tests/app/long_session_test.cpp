#include "window_fixture.h"

#include <QTimer>

#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define VELMORI_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORI_UNDER_ASAN 1
#endif
#endif

namespace {

// Resident memory of this process in kB, from /proc.
long resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

using LongSession = WindowTest;

// A search and fifty further loads in a row: a thousand entries, every load shown,
// the event loop serving other work while each load runs, memory bounded.
TEST_F(LongSession, FiftyFurtherLoadsInARow) {
  constexpr int LOADS = 50;
  std::vector<std::vector<DictionaryEntry>> pages;
  for (int p = 0; p <= LOADS; ++p) pages.push_back(numbered_entries(1 + p * 20, 20));
  services.set_pages("語", pages);
  open();
  search("語");
  ASSERT_EQ(window->count_label()->text(), "20件表示中");

  const long before_kb = resident_kb();
  for (int load = 1; load <= LOADS; ++load) {
    bool served = false;
    QTimer::singleShot(0, [&served] { served = true; });
    QTest::mouseClick(window->more_button(), Qt::LeftButton);
    ASSERT_TRUE(window->state().busy) << "load " << load;
    ASSERT_TRUE(wait_idle()) << "load " << load;
    EXPECT_TRUE(served) << "the event loop stalled during load " << load;
    ASSERT_EQ(window->count_label()->text(),
              QString("%1件表示中").arg((load + 1) * 20)) << "load " << load;
  }
  EXPECT_EQ(window->state().entries.size(), static_cast<std::size_t>((LOADS + 1) * 20));
  EXPECT_TRUE(window->more_button()->isEnabled());
  EXPECT_TRUE(view_text().contains("語1020"));

  // A thousand small entries shown fifty times must not grow memory without bound.
  // (AddressSanitizer keeps freed memory in quarantine, so the figure means nothing there.)
#ifndef VELMORI_UNDER_ASAN
  const long after_kb = resident_kb();
  ASSERT_GT(before_kb, 0);
  EXPECT_LT(after_kb - before_kb, 200 * 1024) << before_kb << " kB -> " << after_kb << " kB";
#else
  (void)before_kb;
#endif

  // The window still works: the next load finds the end.
  QTest::mouseClick(window->more_button(), Qt::LeftButton);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->count_label()->text(), QString("%1件表示中（これで全部です）").arg((LOADS + 1) * 20));
}

}  // namespace
