// Whether the Windows tests run under Wine, for the few behaviours of Windows that Wine
// does not have: such a test is skipped there, and says why.
#pragma once

namespace testing_support {

bool runningUnderWine();

}  // namespace testing_support
