#pragma once
// Variance components of the design with groups of populations, shared by the engine's AMOVA and
// the group search's F_CT. Inline: the search evaluates them for every candidate move, and both
// must give the same numbers to the last bit (the same operations in the same order).

// n, n' and n'' of K groups of P populations and N gene copies: sum_q = sum over the groups of
// (sum of n_i^2 over their populations) / N_g, sum_n2 = sum of all n_i^2, sum_group_n2 = sum of
// all N_g^2, df_ag = K - 1 and df_ap = P - K.
struct GroupCoefficients {
  double n, n1, n2;
};
inline GroupCoefficients group_coefficients(double N, double sum_q, double sum_n2, double sum_group_n2, double df_ag,
                                            double df_ap) {
  return {(N - sum_q) / df_ap, (sum_q - sum_n2 / N) / df_ag, (N - sum_group_n2 / N) / df_ag};
}

// Va (among groups) and Vb (among populations within groups) from the mean squares among groups
// and among populations, and that of the level below the populations.
struct GroupSigmas {
  double a, b;
};
inline GroupSigmas group_sigmas(double ms_ag, double ms_ap, double ms_below, const GroupCoefficients& c) {
  const double b = (ms_ap - ms_below) / c.n;
  return {(ms_ag - ms_below - c.n1 * b) / c.n2, b};
}

// The whole design with groups from its sums of squares among groups, among populations within
// groups and within populations, and their degrees of freedom.
struct GroupComponents {
  double ms_ag, ms_ap, ms_wp;
  double a, b, c, total;
};
inline GroupComponents group_components(double ss_ag, double ss_ap, double ss_wp, double df_ag, double df_ap,
                                        double df_wp, const GroupCoefficients& n) {
  GroupComponents v;
  v.ms_ag = ss_ag / df_ag;
  v.ms_ap = ss_ap / df_ap;
  v.ms_wp = ss_wp / df_wp;
  v.c = v.ms_wp;
  const GroupSigmas s = group_sigmas(v.ms_ag, v.ms_ap, v.c, n);
  v.a = s.a;
  v.b = s.b;
  v.total = v.a + v.b + v.c;
  return v;
}
