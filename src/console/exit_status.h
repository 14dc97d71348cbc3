// The exit status of the console edition, as scripts know it from grep.
#ifndef TRAWLEX_CONSOLE_EXIT_STATUS_H
#define TRAWLEX_CONSOLE_EXIT_STATUS_H

enum {
    EXIT_MATCHED = 0,     // the search ended and reported a match (or, listing, a file)
    EXIT_NO_MATCH = 1,    // the search ended and reported none
    EXIT_TROUBLE = 2,     // an error: the command line, the search or a write
    EXIT_STOPPED = 130    // 128 + SIGINT, as shells report an interrupted command
};

// The status of a search that ran: `result` is RunSearch's, `failed` nonzero
// when an error was reported anyway (a failed write), `matched` nonzero when
// a match was reported. An error outweighs the matches before it.
int SearchExitStatus(int result, int failed, int matched);

#endif
