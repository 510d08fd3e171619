#pragma once
#include "engine/core/distmat.h"
#include "engine/core/settings.h"
#include "engine/data/haplodef.h"

class PopGenetics;

// The distances between the definitions of list, computed by the distance-matrix step of pop (a
// population of the list's data type, given its name, allele data base and profile), into target,
// with the progress lines of the project's matrix. 0 after ERROR 136 from who when no matrix could
// be computed; target then keeps what it held.
int list_distance_matrix(PopGenetics& pop, Haplo_DB& list, DistMat& target, settings& s, int method,
                         float gamma_a, const char* who);
