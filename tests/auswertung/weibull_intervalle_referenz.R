# Reference numbers for the interval-censored Weibull fit (test_weibull.cpp, WeibullIntervalle*),
# made with R's survival package: survreg(Surv(von, bis, type = "interval2") ~ 1, dist = "weibull").
# The files hold "von;bis" a line: bis empty = suspended at von, von = bis = an exact failure,
# von = 0 = failed before the first look (NA on the left for R).
# Run in tests/auswertung: Rscript weibull_intervalle_referenz.R > weibull_intervalle_referenz.txt
suppressMessages(library(survival))
options(digits = 16)
z <- qnorm(0.95)
c10 <- log(-log(0.9))
ctl <- survreg.control(rel.tolerance = 1e-13, maxiter = 200)
satz <- function(name, datei) {
  d <- read.table(datei, sep = ";", header = FALSE, fill = TRUE, comment.char = "#",
                  col.names = c("von", "bis"), colClasses = c("numeric", "numeric"))
  von <- ifelse(d$von == 0, NA, d$von)
  f <- survreg(Surv(von, d$bis, type = "interval2") ~ 1, dist = "weibull", control = ctl)
  mu <- unname(coef(f)[1]); ls <- log(f$scale); V <- vcov(f)
  se_mu <- sqrt(V[1, 1]); se_ls <- sqrt(V[2, 2])
  p <- predict(f, newdata = data.frame(x = 1), type = "uquantile", p = 0.1, se.fit = TRUE)
  u <- unname(p$fit[1]); se_u <- unname(p$se.fit[1])
  cat(sprintf("%s n=%d loglik=%.15g mu=%.15g logsigma=%.15g\n", name, nrow(d), f$loglik[2], mu, ls))
  cat(sprintf("%s form=%.15g form_u90=%.15g form_o90=%.15g\n", name, 1 / exp(ls),
              exp(-(ls + z * se_ls)), exp(-(ls - z * se_ls))))
  cat(sprintf("%s skala=%.15g skala_u90=%.15g skala_o90=%.15g\n", name, exp(mu),
              exp(mu - z * se_mu), exp(mu + z * se_mu)))
  cat(sprintf("%s b10=%.15g b10_u90=%.15g b10_o90=%.15g\n", name, exp(u), exp(u - z * se_u), exp(u + z * se_u)))
}
satz("IA", "weibull_intervalle_a.txt")
satz("IB", "weibull_intervalle_b.txt")
