// The catalogue: the records of the pictures found, in a list sorted by
// name, from their insertion until a report walk has written them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file_node.h"

// Compares names byte by byte with a to z folded to capitals, as unsigned
// bytes; a name that ends first sorts first. Returns <0, 0 or >0.
int compare_names(const std::string &a, const std::string &b);

// The order the catalogue lists names in: case folded, then, between names
// that fold alike, their bytes (the order equal folded names arrive in from
// the scan).
bool catalogue_before(const std::string &a, const std::string &b);

// The first eight bytes of name from from on, folded as compare_names
// folds them, packed with the first as the highest (and zeros after a
// shorter name): names whose keys differ are in the order of their keys;
// equal keys tell nothing, and catalogue_before decides. Names of one
// directory's pictures, which share their path, are keyed from their own.
uint64_t catalogue_key(const std::string &name, size_t from = 0);

// Links new_node (prior and next null) into its sorted place; an equal name
// goes after those already present. The catalogue owns the record from now
// on. Leaves curr_node at the record it went in front of, or null. Returns 0.
int insert_node(file_node_t *new_node);

// The catalogue's list is kept in stretches, each begun by a record that
// is marked: about this many records each, more where records went in
// between. A walk of the list may go side by side, a stretch to a thread.
constexpr size_t catalogue_stretch = 256;

// Links the chain of records from head to tail, in the catalogue's order
// through their next and prior links, as insert_node would link each in
// turn: at once when the catalogue is empty or the chain goes after its
// tail, merged with the list when it lies among its records, else (once
// the catalogue has its index) record by record. stretches are the records of the chain
// that begin its stretches, in order, the first being head: the
// catalogue's own, when it takes the chain whole. The catalogue owns the
// records from now on.
void insert_chain(file_node_t *head, file_node_t *tail, const std::vector<file_node_t *> &stretches);

// Hands every record of the catalogue over, linked from the first in its
// order, to the caller, who releases them; and in *stretches the first
// record of each of its stretches, in order, the first record first. The
// catalogue is empty after it, as after release_catalogue.
file_node_t *take_catalogue(std::vector<file_node_t *> *stretches);

// Releases every record of the catalogue, once a walk has written them, and
// forgets them: the catalogue is empty, and the next insert_node starts a
// new list.
void release_catalogue();
