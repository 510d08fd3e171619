#pragma once
// Locus-by-locus distances of microsatellite and standard data; a haplotype is one allele
// per locus into the project's allele data base.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/compact_alleles.h"

class RectMat;
class TAllele;
class TriMat;

using AlleleList = CompactAlleles;

// The size of a microsatellite allele: 1 when the whole name (blanks aside) is a decimal number
// that fits a float, 0 otherwise.
int microsat_allele_size(const std::string& name, float& size);

// Distance of haplotype a (the later one) to b by distance_mode: 0 number of loci with different
// sizes, 1 sum of absolute, any other sum of squared size differences. Loci whose usable_mask entry
// is 0 (null mask: every locus usable), or where either allele is missing, add nothing.
// False (ERROR 121) when an allele compared is not a number.
bool microsat_distance(const AlleleList& a, const AlleleList& b, const std::vector<char>* usable_mask,
                       char missing, int distance_mode, float& distance);

// Number of usable loci at which both alleles are known and are different alleles.
float standard_distance(const AlleleList& a, const AlleleList& b, const std::vector<char>* usable_mask,
                        char missing);

// Called after each row; false stops the computation.
using AlleleRowDone = std::function<bool()>;

// n x n matrices: distances below the diagonal, 0 elsewhere; the progress lines go to the log.
// On failure (ERROR 108 for no haplotype, ERROR 121, a stop) matrix is reset and 0 returned.
// The overloads with a TriMat fill its lower triangle instead (created at n, diagonal 0; emptied
// on failure). The cells equal those of the pair functions above; rows are computed on
// several threads (row_threads), with the same result for any number.
int microsat_distance_matrix(const std::vector<const AlleleList*>& haplotypes, const std::vector<char>* usable_mask,
                             char missing, int distance_mode, std::unique_ptr<RectMat>& matrix, int& max_distance,
                             const AlleleRowDone& row_done = {});
int standard_distance_matrix(const std::vector<const AlleleList*>& haplotypes, const std::vector<char>* usable_mask,
                             char missing, std::unique_ptr<RectMat>& matrix, int& max_distance,
                             const AlleleRowDone& row_done = {});
int microsat_distance_matrix(const std::vector<const AlleleList*>& haplotypes, const std::vector<char>* usable_mask,
                             char missing, int distance_mode, TriMat& triangle, int& max_distance,
                             const AlleleRowDone& row_done = {});
int standard_distance_matrix(const std::vector<const AlleleList*>& haplotypes, const std::vector<char>* usable_mask,
                             char missing, TriMat& triangle, int& max_distance, const AlleleRowDone& row_done = {});
