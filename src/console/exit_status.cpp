/*
 * Turns a finished search into its exit status; a stop outweighs matches already reported.
 */
#include "console/exit_status.h"

#include "common/trawlex.h"

int SearchExitStatus(int result, int failed, int matched) {
    if (failed || result > 0) return EXIT_TROUBLE;
    if (result == RC_TERMINATED) return EXIT_STOPPED;
    return matched ? EXIT_MATCHED : EXIT_NO_MATCH;
}
