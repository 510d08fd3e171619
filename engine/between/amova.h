#pragma once
// Analysis of molecular variance: one job, built on the stack, run by its constructor.
class settings;

class Amova {
public:
  explicit Amova(settings& s);
  ~Amova();
  Amova(const Amova&) = delete;
  Amova& operator=(const Amova&) = delete;

private:
  settings& settings_;
};
