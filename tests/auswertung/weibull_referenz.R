# Reference numbers for test_weibull.cpp, made with R's survival package (survreg, dist = "weibull").
# Run: Rscript tests/auswertung/weibull_referenz.R > tests/auswertung/weibull_referenz.txt
# The fits use a tighter tolerance than survreg's default so that the stored digits are those of
# the maximum itself; the likelihood-ratio limits profile R's own dweibull/pweibull likelihood.
suppressMessages(library(survival))
options(digits = 16)
z  <- qnorm(0.95)            # 1.644853626951
c10 <- log(-log(0.9))        # B10 on the extreme-value scale
chi <- qchisq(0.90, 1)       # 2.705543454095
ctl <- survreg.control(rel.tolerance = 1e-13, maxiter = 200)

ll <- function(t, d, mu, s)
  sum(d * dweibull(t, shape = 1 / s, scale = exp(mu), log = TRUE) +
      (1 - d) * pweibull(t, shape = 1 / s, scale = exp(mu), lower.tail = FALSE, log.p = TRUE))

einzel <- function(name, t, d) {
  f <- survreg(Surv(t, d) ~ 1, dist = "weibull", control = ctl)
  mu <- unname(coef(f)[1]); ls <- log(f$scale); V <- vcov(f)
  se_mu <- sqrt(V[1, 1]); se_ls <- sqrt(V[2, 2])
  p <- predict(f, newdata = data.frame(x = 1), type = "uquantile", p = 0.1, se.fit = TRUE)
  u <- unname(p$fit[1]); se_u <- unname(p$se.fit[1])
  lmax <- f$loglik[2]
  # profile of the B10 life: mu = u0 - s * c10, s free
  prof_u <- function(u0) optimize(function(ls) ll(t, d, u0 - exp(ls) * c10, exp(ls)),
                                  c(ls - 3, ls + 3), maximum = TRUE, tol = 1e-13)$objective
  g <- function(u0) 2 * (lmax - prof_u(u0)) - chi
  lo <- uniroot(g, c(u - 6 * se_u, u), tol = 1e-14)$root
  hi <- uniroot(g, c(u, u + 6 * se_u), tol = 1e-14)$root
  # profile of the shape (log sigma fixed, mu free) and of the scale (mu fixed, log sigma free)
  prof_s <- function(l0) optimize(function(m) ll(t, d, m, exp(l0)), c(mu - 3, mu + 3),
                                  maximum = TRUE, tol = 1e-13)$objective
  gs <- function(l0) 2 * (lmax - prof_s(l0)) - chi
  slo <- uniroot(gs, c(ls - 6 * se_ls, ls), tol = 1e-14)$root
  shi <- uniroot(gs, c(ls, ls + 6 * se_ls), tol = 1e-14)$root
  prof_m <- function(m0) optimize(function(l) ll(t, d, m0, exp(l)), c(ls - 3, ls + 3),
                                  maximum = TRUE, tol = 1e-13)$objective
  gm <- function(m0) 2 * (lmax - prof_m(m0)) - chi
  mlo <- uniroot(gm, c(mu - 6 * se_mu, mu), tol = 1e-14)$root
  mhi <- uniroot(gm, c(mu, mu + 6 * se_mu), tol = 1e-14)$root
  cat(sprintf("%s loglik=%.15g iter=%d\n", name, lmax, f$iter))
  cat(sprintf("%s mu=%.15g logsigma=%.15g V11=%.15g V12=%.15g V22=%.15g\n", name, mu, ls, V[1,1], V[1,2], V[2,2]))
  cat(sprintf("%s form=%.15g form_u90=%.15g form_o90=%.15g\n", name, 1 / f$scale, exp(-(ls + z * se_ls)), exp(-(ls - z * se_ls))))
  cat(sprintf("%s skala=%.15g skala_u90=%.15g skala_o90=%.15g\n", name, exp(mu), exp(mu - z * se_mu), exp(mu + z * se_mu)))
  cat(sprintf("%s b10=%.15g b10_u90=%.15g b10_o90=%.15g se_u=%.15g\n", name, exp(u), exp(u - z * se_u), exp(u + z * se_u), se_u))
  cat(sprintf("%s b10_lr_u90=%.15g b10_lr_o90=%.15g\n", name, exp(lo), exp(hi)))
  cat(sprintf("%s form_lr_u90=%.15g form_lr_o90=%.15g skala_lr_u90=%.15g skala_lr_o90=%.15g\n", name,
              exp(-shi), exp(-slo), exp(mlo), exp(mhi)))
  cat(sprintf("%s check_ll=%.15g\n", name, ll(t, d, mu, f$scale)))
}

# A: one group of 20 devices, 14 failures, 6 survivors at the end of the test
tA <- c(41200, 52300, 57800, 63100, 66900, 71500, 74800, 80200, 86600, 93400, 99100, 108700, 115300, 121800,
        125000, 125000, 125000, 125000, 125000, 125000)
dA <- c(rep(1, 14), rep(0, 6))
einzel("A", tA, dA)
# B: a small group, 8 devices, 2 suspended
tB <- c(18500, 23100, 27400, 31900, 36800, 44200, 40000, 40000)
dB <- c(1, 1, 1, 1, 1, 1, 0, 0)
einzel("B", tB, dB)
# D: ties among the failures and among the suspensions
tD <- c(3000, 3000, 4500, 4500, 4500, 6200, 8000, 8000, 8000)
dD <- c(1, 1, 1, 1, 1, 1, 1, 0, 0)
einzel("D", tD, dD)
# E: suspensions before the first failure
tE <- c(500, 800, 1200, 2100, 2500, 3900, 4000)
dE <- c(0, 0, 1, 1, 1, 1, 0)
einzel("E", tE, dE)
# F: exactly two failures, the least a fit takes
tF <- c(7000, 9000, 10000, 10000, 10000)
dF <- c(1, 1, 0, 0, 0)
einzel("F", tF, dF)
# G: all failures at one cycle count, suspensions after it: an interior maximum
tG <- c(rep(50000, 5), rep(80000, 3))
dG <- c(rep(1, 5), rep(0, 3))
einzel("G", tG, dG)

# C: Coffin-Manson over two swings, log N = b0 + b1 log dT, exponent n = -b1
dT <- c(rep(80, 8), rep(120, 8))
tC <- c(52000, 61000, 70500, 78000, 90500, 100000, 100000, 100000,
        14500, 17200, 19800, 22600, 25900, 29800, 33100, 35000)
dC <- c(1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0)
f <- survreg(Surv(tC, dC) ~ log(dT), dist = "weibull", control = ctl)
V <- vcov(f)
cat(sprintf("C loglik=%.15g b0=%.15g b1=%.15g logsigma=%.15g\n", f$loglik[2], coef(f)[1], coef(f)[2], log(f$scale)))
cat(sprintf("C V11=%.15g V12=%.15g V13=%.15g V22=%.15g V23=%.15g V33=%.15g\n", V[1,1], V[1,2], V[1,3], V[2,2], V[2,3], V[3,3]))
cat(sprintf("C exponent=%.15g exponent_u90=%.15g exponent_o90=%.15g form=%.15g\n", -coef(f)[2],
            -coef(f)[2] - z * sqrt(V[2,2]), -coef(f)[2] + z * sqrt(V[2,2]), 1 / f$scale))
# the same with a second covariate held fixed as an offset: log N gets + 1500 / T, T in K
TK <- c(rep(353.15, 8), rep(373.15, 8))
g <- survreg(Surv(tC, dC) ~ log(dT) + offset(1500 / TK), dist = "weibull", control = ctl)
cat(sprintf("C_fest loglik=%.15g b0=%.15g b1=%.15g logsigma=%.15g se_b1=%.15g\n", g$loglik[2], coef(g)[1], coef(g)[2],
            log(g$scale), sqrt(vcov(g)[2,2])))

# C80: the devices of C at 80 K alone (the stored test of the admin's widget test)
einzel("C80", tC[1:8], dC[1:8])
