// The APY structure's reset.
#include "genomic/apysub.h"

namespace tallix::apysub {

void reset_apy(apy& a) { a = apy{}; }

}  // namespace tallix::apysub
