// What the program needs to know of the terminal.
#pragma once

// The rows of the window of the terminal on descriptor fd, as the terminal
// knows them now; 0 when fd is no terminal or the terminal does not know its
// size.
int terminal_rows(int fd);

// The columns of that window, as the terminal knows them now; 0 when fd is
// no terminal or the terminal does not know its size.
int terminal_columns(int fd);
