#pragma once
// Exact test of population differentiation, built on the stack for one job.
class Samples;
class settings;

class DiffInterPop {
public:
  Samples* samples = nullptr;
  settings* run_settings = nullptr;
  void make_all_tests();
};
