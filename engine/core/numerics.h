#pragma once
// The engine's uniform random stream and the numerical routines the analyses share.

// Uniform deviate in [0, 1), a multiple of 1e-9, from the one process-wide subtractive stream.
// A negative *seed (or the very first call) reseeds the stream from it and sets *seed to 1;
// a positive *seed continues the stream.
double ran3(long* seed);

// Reseeds the stream: -161803398 .. -1 is used as is; a seed of 0 or more seeds from the
// calendar clock; a seed below -161803398 is reported (WARNING 181) and seeds from the clock.
void initialize_ran3(const long& seed);

// Random index in [0, n) for the callers that draw "trunc(n x ran3())" with the deviate rounded
// to float: a float-rounded 0.999999999 is 1.0, which would give n; the index is clamped to
// n - 1. Returns 0 when n <= 0.
int ran3_index(int n, long* seed);

// Seed of one analysis (one permutation test, EM estimation, bootstrap, Markov chain or
// simulation): minus the calendar clock in milliseconds (so that two processes differ), made
// distinct from every seed handed out before in the process (two analyses started in the same
// millisecond draw different streams). Always in
// [-161803398, -1]. Seed the stream with it once; the analysis' loops continue the stream.
long analysis_seed();
// Test hook: the function that gives the next analysis seed; nullptr restores the clock.
void set_analysis_seed_source(long (*source)());
// The clamped index of ran3_index for a given deviate u.
int index_from_deviate(double u, int n);
// Raises max_distance, the largest distance class of a matrix so far, to the integral part of d;
// a class beyond int makes it -1 for good, since no histogram could hold it.
void raise_max_distance(int& max_distance, float d);

double gammln(double x);
double factln(int n);
void gser(float* result, float a, float x, float* gln);
void gcf(float* result, float a, float x, float* gln);
// Upper-tail chi-square probability; -1 on bad arguments.
float Prob_of_chi_sq(float df, float chi2);
double gamma_dev(double shape);
double igamma_dev(int shape);
float poidev(float mean, long* seed);
float zbrent(float (*f)(float), float x1, float x2, float tol);
double factorial(const float& x);
int call_help_topic(const unsigned& command, const unsigned long& data);
int rm_in_zero(char* text);

extern char* ZorvanHelpFile;
